/*
 * Reads a JSON chapter list, either from given text or fetched from a URL, into Chapter records
 * that hold a start time and a title.
 */
#include "podcasts/ChapterFile.h"

#include "net/HttpClient.h"
#include "radio/JsonAnswer.h"

#include <cmath>

std::vector<Chapter> ReadChapterFile(std::string_view text)
{
    std::vector<Chapter> chapters;
    AnswerJson doc;
    // Text over the size limit, text that does not parse, or a document that is not an object all
    // give an empty list.
    if (text.size() > kMaxChapterFileBytes || !ParseJsonAnswer(text, doc) || !doc.is_object())
        return chapters;
    const auto list = doc.find("chapters");
    if (list == doc.end() || !list->is_array())
        return chapters;
    for (const AnswerJson& item : *list) {
        if (!item.is_object())
            continue;
        Chapter c;
        if (const auto start = item.find("startTime"); start != item.end() && start->is_number()) {
            const double seconds = start->get<double>();
            // A non-finite start time becomes 0; a missing or non-numeric one leaves the Chapter
            // default.
            c.start = std::isfinite(seconds) ? seconds : 0;
        }
        c.title = JsonText(item, "title");
        chapters.push_back(std::move(c));
    }
    return chapters;
}

bool LoadChapters(const std::string& chaptersUrl, std::vector<Chapter>& chapters)
{
    // The list is cleared first, so a failed load leaves it empty; the function returns true only
    // when at least one chapter was read.
    chapters.clear();
    if (chaptersUrl.empty())
        return false;
    const std::string body = HttpGetDiagnosedWithLogin(chaptersUrl, {}, {}, nullptr, kMaxChapterFileBytes);
    chapters = ReadChapterFile(body);
    return !chapters.empty();
}
