// Times the feed reader on a generated RSS feed of 10,000 items with iTunes
// tags, HTML descriptions in CDATA and chapter links, and the episode lines
// the dialog builds from it.
// Usage: bench_podcasts [items, default 10000] [rounds, default 5]
#include "podcasts/FeedReader.h"
#include "podcasts/FeedText.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Both counts come from atoi; the defaults are 10000 items and 5 rounds.
    const int items = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    // The channel header declares the itunes and podcast namespaces that the item tags below use.
    std::string feed = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\" "
                       "xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\" "
                       "xmlns:podcast=\"https://podcastindex.org/namespace/1.0\"><channel><title>Big Show</title>\n";
    // Items differ only in their number, so the parse cost per item stays even.
    for (int i = 0; i < items; ++i) {
        const std::string n = std::to_string(i);
        feed += "<item><title>Episode " + n + " &amp; friends</title><description><![CDATA[<p>Show notes for episode " +
                n + ", with <a href=\"https://example.com/" + n + "\">links</a> and some more words to make a "
                "description of ordinary length.</p><p>Second paragraph.</p>]]></description><enclosure url=\"https://"
                "example.com/audio/" + n + ".mp3\" length=\"12345678\" type=\"audio/mpeg\"/><pubDate>Tue, 10 Jun 2025 "
                "09:00:00 +0000</pubDate><guid isPermaLink=\"false\">guid-" + n + "</guid><itunes:duration>1:02:03"
                "</itunes:duration><podcast:chapters url=\"https://example.com/" + n + ".json\"/></item>\n";
    }
    feed += "</channel></rss>\n";

    std::vector<double> readMs, lineMs;
    std::size_t episodes = 0;
    std::size_t lineBytes = 0;
    // Each round parses the whole feed anew; t0–t1 times the read and t1–t2 the episode lines.
    for (int r = 0; r < rounds; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        const FeedContent content = ReadFeed(feed);
        const auto t1 = std::chrono::steady_clock::now();
        std::size_t total = 0;
        for (const Episode& e : content.episodes)
            total += EpisodeLine(e).size();
        const auto t2 = std::chrono::steady_clock::now();
        // These values are taken from the last round and shown only as a check.
        episodes = content.episodes.size();
        lineBytes = total;
        readMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        lineMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    // After sorting, the middle element is the median and the last is the worst.
    std::sort(readMs.begin(), readMs.end());
    std::sort(lineMs.begin(), lineMs.end());
    // The feed size is reported in MiB (1048576 bytes).
    std::printf("feed of %d items, %.1f MB: %zu episodes, %zu bytes of episode lines\n", items,
                feed.size() / 1048576.0, episodes, lineBytes);
    std::printf("read:          median %.1f ms, worst %.1f ms\n", readMs[readMs.size() / 2], readMs.back());
    std::printf("episode lines: median %.1f ms, worst %.1f ms\n", lineMs[lineMs.size() / 2], lineMs.back());
    return 0;
}
