// Zip archives: flat extraction and reading one member.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mirvald {

// Extracts every member of the archive directly into the folder dest_native
// under its base name (the name after the last '/' or '\'), replacing files
// of the same name. Directory entries, empty, '.' and '..' base names,
// symbolic links and encrypted members are skipped; each file is written
// beside its place and renamed in, so no existing link is followed and
// nothing outside dest_native is written. Where several members share a base
// name, the last one wins (and only it is inflated). A missing, damaged or
// non-zip archive extracts nothing (or what could be read) and reports
// nothing.
void ExtractFlat(const std::string& archive_native,
                 const std::string& dest_native);

// The bytes of the last member whose base name equals base_name (byte for
// byte); nullopt when there is none or it cannot be read.
std::optional<std::string> ReadMemberByBaseName(
    const std::string& archive_native, std::string_view base_name);

}  // namespace mirvald
