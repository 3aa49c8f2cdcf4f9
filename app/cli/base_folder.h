// The folder qvpics-cli saves under (the -o folder, else the current one),
// turned into the base folder the download workflow takes: an absolute
// file-system path.
#ifndef QV_APP_CLI_BASE_FOLDER_H_
#define QV_APP_CLI_BASE_FOLDER_H_

#include <string>
#include <string_view>

namespace qv {

// The base folder for folder (as given on the command line; empty means
// currentFolder) relative to currentFolder (absolute), with "." and ".."
// resolved by name and no trailing separator. The name is kept as the bytes
// it is, whatever characters it holds. False, with a one-line reason in
// *error, when the folder exists but is no folder. A folder that does not
// exist yet is fine: the first saved picture makes it.
bool OutputBaseFolder(std::string_view folder, std::string_view currentFolder, std::string* base,
                      std::string* error);

}  // namespace qv

#endif  // QV_APP_CLI_BASE_FOLDER_H_
