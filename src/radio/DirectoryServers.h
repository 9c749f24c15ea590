#pragma once
// Where each directory is reached. The real services by default; each can be
// replaced through the environment with scheme://host:port, which is how the
// tests reach local servers:
//   CORVANE_RADIOBROWSER_URL  one or more, separated by commas
//   CORVANE_TUNEIN_URL
//   CORVANE_IHEART_URL
#include <string>
#include <vector>

std::string TuneInBaseUrl();
std::string IHeartBaseUrl();

// The RadioBrowser servers to try, as https://name: the override, else the
// names its round-robin DNS entry publishes (looked up once per run), else a
// fixed list; the published and fixed ones in random order.
std::vector<std::string> RadioBrowserServers();

// RadioBrowser asks every program to name itself and its version.
std::string RadioBrowserAgent();

// GET pathAndQuery from RadioBrowser: first the server that answered last,
// then others (three servers at most) while the answer is missing or not
// JSON. The server that answered is remembered, so the country list,
// searches and clicks all go to one server. Empty when none answered.
std::string FetchFromRadioBrowser(const std::string& pathAndQuery);
