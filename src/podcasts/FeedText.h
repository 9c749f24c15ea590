#pragma once
// Episode texts as the podcast dialog shows them, and the report shown when
// a feed could not be loaded.
#include "net/HttpClient.h"
#include "podcasts/Episode.h"

#include <string>
#include <string_view>

// An HTML description as plain text for the description box: line breaks
// for br, p and div, other tags dropped, common entities decoded, at most
// one empty line in a row, CR LF line ends.
std::string DescriptionToText(std::string_view description);

// The description in one short line: tags dropped, entities decoded,
// leading white space removed, cut to 147 characters and "..." past 150.
std::string EpisodeSummary(std::string_view description);

// "Title (02 Jan 2006) - summary": the date part only for an RFC 822 date
// after its weekday, the summary only when there is one.
std::string EpisodeLine(const Episode& episode);

// The lines of the feed-failure report, joined with CR LF.
std::string FeedDiagnosticsText(const std::string& url, const FetchDiagnostics& diagnostics);
