// The folder qvpics-cli saves under (the -o folder, else the current one),
// turned into the base folder the download workflow takes: an absolute
// file-system path; and the check that it can be written, made before the
// first download.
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
// exist yet is fine: the first saved picture makes it, and so is a name
// the system refuses (CheckOutputFolderNames reports it).
bool OutputBaseFolder(std::string_view folder, std::string_view currentFolder, std::string* base,
                      std::string* error);

// The start of base (a file-system path) up to its first name that the
// system refuses for a folder (IsRefusedFolderName: on Windows "CON",
// "name.", ...); empty when it has none.
std::string RefusedFolder(std::string_view base);

// False, with "cannot write to <folder>: file name not allowed" in *error
// (the folder up to the refused name), when RefusedFolder finds one.
bool CheckOutputFolderNames(const std::string& base, std::string* error);

// Makes base (an OutputBaseFolder result) and the folders above it when
// missing, and checks that a file can be created where the product folders
// go: in base/imgs when that exists, else in base. The check creates one of
// the save path's temporary files (".qvpart-...", which the next run there
// would remove) and removes it. False, with a one-line reason in *error
// ("cannot write to <folder>: <why>"), when that cannot be done, or when
// CheckOutputFolderNames refuses base (then before anything is made).
bool PrepareOutputFolder(const std::string& base, std::string* error);

}  // namespace qv

#endif  // QV_APP_CLI_BASE_FOLDER_H_
