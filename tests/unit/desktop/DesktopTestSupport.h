#pragma once
// A private home for the desktop's per-user files, and running its tools.
#include <string>
#include <vector>

// Sets HOME, XDG_CONFIG_HOME and XDG_DATA_HOME to fresh folders for the
// life of the object, and puts them back afterwards.
class TempXdgHome {
public:
    TempXdgHome();
    ~TempXdgHome();
    std::string root, config, data;

private:
    std::vector<std::pair<std::string, std::string>> saved_;
    std::vector<std::string> unset_;
};

std::string ReadFileText(const std::string& path);
void WriteFileText(const std::string& path, const std::string& text);
// Runs a command line through the shell; its standard output, trimmed; the
// exit status goes to *status.
std::string RunCommand(const std::string& command, int* status = nullptr);
