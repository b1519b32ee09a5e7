// Adding files to a mail bundle with a real archiver.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan::frontend {

// The tool's argument words for adding `fileName` (a bare name in the current
// directory) to `bundleHostPath`.
using AddArguments =
    std::function<std::vector<std::string>(const std::string& bundleHostPath, const std::string& fileName)>;

// Adds each DOS-named file to DOS-named `bundle`, creating it when missing.
// Each file is added from its own directory under its bare name, so no path
// goes into the bundle. A bundle of 0 bytes (a sent bundle emptied by the
// netmail scan) is started afresh, as the archivers refuse it as corrupt.
// Returns 0, the tool's exit code, or a front-end exit code; the bundle must
// exist afterwards under exactly its name (some tools would add ".zip").
int addToBundle(std::string_view program, std::string_view bundle,
                const std::vector<std::string>& files, const std::string& tool,
                const AddArguments& arguments);

}  // namespace vorlan::frontend
