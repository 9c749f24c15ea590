#pragma once
// A private world for the YouTube tests: HOME, cache, state and config
// folders of its own, and the fake extractor of tests/fixtures, whose
// behaviour is set through FAKE_YTDLP_* variables and which writes every
// argument vector it receives to a log.
#include "../settings/SettingsTestSupport.h"

#include "youtube/Extractor.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

inline std::string FakeExtractorPath()
{
    return std::string(CORVANE_SOURCE_DIR) + "/tests/fixtures/youtube/fake-yt-dlp";
}

class ExtractorTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        for (const char* name : {"home", "cache", "state", "config"})
            std::filesystem::create_directories(Path(name));
        setenv("HOME", Path("home").c_str(), 1);
        setenv("XDG_CACHE_HOME", Path("cache").c_str(), 1);
        setenv("XDG_STATE_HOME", Path("state").c_str(), 1);
        setenv("XDG_CONFIG_HOME", Path("config").c_str(), 1);
        setenv("FAKE_YTDLP_LOG", Path("calls.log").c_str(), 1);
        for (const char* name : {"FAKE_YTDLP_MODE", "FAKE_YTDLP_TOTAL", "FAKE_YTDLP_SLEEP", "FAKE_YTDLP_MEDIA",
                                 "FAKE_YTDLP_DELAY", "FAKE_YTDLP_VERSION", "FAKE_YTDLP_PIDFILE"})
            unsetenv(name);
        AllowExtractorRuns();
        SetExtractorPath(FakeExtractorPath());
    }
    void TearDown() override
    {
        SetExtractorPath({});
        TempFolderTest::TearDown();
    }

    // Every argument vector the fake was given, oldest first.
    std::vector<std::vector<std::string>> Calls() const
    {
        std::vector<std::vector<std::string>> calls;
        std::ifstream in(Path("calls.log"));
        std::string line;
        while (std::getline(in, line))
            calls.push_back(nlohmann::json::parse(line).get<std::vector<std::string>>());
        return calls;
    }
};
