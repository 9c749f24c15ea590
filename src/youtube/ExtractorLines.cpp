// Reading what the extractor and the Data API answer, with the JSON parser.
#include "youtube/YouTubeSearch.h"

#include "radio/JsonAnswer.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace {

// Line breaks and other control characters inside a title read as a blank.
std::string OneLine(std::string text)
{
    for (char& c : text) {
        // Bytes below 32 and byte 127 become spaces. The bytes of a multibyte UTF-8 character are
        // 128 or above and stay as they are.
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            c = ' ';
    }
    return text;
}

std::string FirstText(const AnswerJson& object, std::initializer_list<const char*> keys)
{
    // Keys are tried in order and the first non-empty text wins. For example, an empty "channel"
    // falls back to "uploader".
    for (const char* key : keys) {
        std::string value = JsonText(object, key);
        if (!value.empty())
            return OneLine(std::move(value));
    }
    return {};
}

// "%d:%02d", or "%d:%02d:%02d" from one hour.
std::string TimeText(double seconds)
{
    // Fractions are cut off: 3725.9 s becomes 3725, which prints as 1:02:05, and 59.9 prints as
    // 0:59.
    const long total = static_cast<long>(seconds);
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

// "duration_string" as given; else a number of seconds as time text.
std::string DurationText(const AnswerJson& object)
{
    // A "duration" that JsonText reads as text is used as it stands. Otherwise a numeric duration
    // is formatted below.
    std::string text = FirstText(object, {"duration_string", "duration"});
    if (!text.empty())
        return text;
    const auto it = object.find("duration");
    if (it == object.end() || !it->is_number())
        return {};
    const double seconds = it->get<double>();
    // NaN, infinity, zero, negative values and anything above ten million seconds give no
    // duration.
    if (!std::isfinite(seconds) || seconds <= 0 || seconds > 1e7)
        return {};
    return TimeText(seconds);
}

}  // namespace

std::vector<SearchResult> ReadExtractorLines(const std::string& output)
{
    std::vector<SearchResult> results;
    std::size_t start = 0;
    // Each JSON object comes on its own line. Standard error is captured too, so any line not
    // starting with '{' is skipped.
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        std::string_view line(output.data() + start, end - start);
        // Moves past the newline. When the last line has none, start becomes size + 1 and the loop
        // ends.
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() != '{')
            continue;
        AnswerJson object;
        // Unparsable lines and non-objects are dropped, and reading goes on with the next line.
        if (!ParseJsonAnswer(line, object) || !object.is_object())
            continue;
        SearchResult r;
        r.id = FirstText(object, {"id", "video_id", "display_id"});
        r.title = FirstText(object, {"title", "fulltitle"});
        r.channel = FirstText(object, {"channel", "uploader", "uploader_id", "channel_id"});
        r.duration = DurationText(object);
        // A result needs an id and a title; channel and duration may stay empty.
        if (!r.id.empty() && !r.title.empty())
            results.push_back(std::move(r));
    }
    return results;
}

bool ReadApiAnswer(const std::string& body, std::vector<SearchResult>& results, std::string& nextToken)
{
    results.clear();
    nextToken.clear();
    AnswerJson answer;
    // On a false return the results are empty. nextToken may still hold a token if the answer
    // parsed but had no items array.
    if (!ParseJsonAnswer(body, answer) || !answer.is_object())
        return false;
    nextToken = JsonText(answer, "nextPageToken");
    const auto items = answer.find("items");
    if (items == answer.end() || !items->is_array())
        return false;
    for (const AnswerJson& item : *items) {
        if (!item.is_object())
            continue;
        const auto idObject = item.find("id");
        SearchResult r;
        // The id is nested as id.videoId. Items whose id has no videoId end up with an empty id
        // and are dropped below.
        if (idObject != item.end())
            r.id = OneLine(JsonText(*idObject, "videoId"));
        const auto snippet = item.find("snippet");
        if (snippet != item.end()) {
            r.title = OneLine(JsonText(*snippet, "title"));
            r.channel = OneLine(JsonText(*snippet, "channelTitle"));
        }
        if (!r.id.empty() && !r.title.empty())
            results.push_back(std::move(r));
    }
    // True only when at least one usable item was found, even if a next-page token came back.
    return !results.empty();
}

std::string ResultLine(const SearchResult& r)
{
    // For example, "Title - Channel [3:45]". An empty channel or duration leaves its part out.
    std::string line = r.title;
    if (!r.channel.empty())
        line += " - " + r.channel;
    if (!r.duration.empty())
        line += " [" + r.duration + "]";
    return line;
}
