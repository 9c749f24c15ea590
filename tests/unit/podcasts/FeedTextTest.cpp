// What the podcast dialog shows of an episode, and the failure report.
#include "podcasts/FeedText.h"

#include <gtest/gtest.h>

TEST(FeedText, DescriptionBecomesReadableText)
{
    struct Case { const char* html; const char* text; };
    const Case cases[] = {
        {"a<br/>b</p>c", "a\r\nb\r\n\r\nc"},
        {"<p>One</p><p>Two</p>", "One\r\n\r\nTwo\r\n\r\n"},
        {"x<BR>y", "xy"},                                  // only lower-case br breaks a line
        {"a</div>b<br class=\"x\">c", "a\r\nb\r\nc"},
        {"a<br><br><br><br>b", "a\r\n\r\nb"},              // at most one empty line
        {"a\r\nb", "a\r\nb"},                              // existing CR LF kept as one line end
        {"&lt;b&gt; &amp;amp; &nbsp;&quot;q&quot; &#39;s&apos;", "<b> &amp;  \"q\" 's'"},   // one round of decoding
        {"1 < 2 and more", "1 < 2 and more"},              // a "<" without ">" is left alone
        {"<a href='x'>link</a> tail <", "link tail <"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DescriptionToText(c.html), c.text) << c.html;
}

TEST(FeedText, EpisodeLineShowsDateAndShortSummary)
{
    Episode e;
    e.title = "Ep";
    struct Case { const char* date; const char* description; std::string line; };
    const std::string longText(200, 'w');
    const Case cases[] = {
        {"Mon, 02 Jan 2006 15:04:05 GMT", "", "Ep (02 Jan 2006)"},
        {"Mon, 02 Jan 06", "", "Ep"},                            // too short after the comma
        {"2006-01-02", " \n\t<p>Hi &amp; bye</p>", "Ep - Hi & bye"},
        {"", "<p></p>", "Ep"},
        {"", longText.c_str(), "Ep - " + longText.substr(0, 147) + "..."},
    };
    for (const Case& c : cases) {
        e.pubDate = c.date;
        e.description = c.description;
        EXPECT_EQ(EpisodeLine(e), c.line) << c.date << " / " << c.description;
    }
    // A cut never splits a character.
    std::string accents;
    for (int i = 0; i < 160; ++i)
        accents += "\u00e9";
    EXPECT_EQ(EpisodeSummary(accents), accents.substr(0, 147 * 2) + "...");
}

TEST(FeedText, DiagnosticsReportLines)
{
    FetchDiagnostics d;
    d.status = 200;
    d.errorText = "Unsupported";
    d.bytesReceived = 12;
    d.itemTagCount = 3;
    d.episodeCount = 2;
    d.preview = "<html>oops";
    EXPECT_EQ(FeedDiagnosticsText("http://h/f", d),
              "Feed URL:\r\nhttp://h/f\r\n\r\nHTTP status: 200\r\nError: Unsupported\r\nBytes received: 12\r\n"
              "<item> tags in XML: 3\r\nEpisodes extracted (had audio URL + title): 2\r\n\r\n"
              "Response preview (first 400 chars):\r\n<html>oops");
}
