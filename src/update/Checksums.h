#pragma once
// SHA-256 of files and the sha256sum listings releases publish.
#include <string>
#include <string_view>

// The sum a sha256sum listing gives `name`: "<hex>  <name>" or
// "<hex> *<name>", a listed path counting by its last part; empty when the
// listing has no such line.
std::string Sha256FromSumsFile(std::string_view text, const std::string& name);

// Lower-case hex SHA-256 of a file; empty when it cannot be read.
std::string FileSha256(const std::string& path);
