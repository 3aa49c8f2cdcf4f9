// Where the imgs\ folder goes when the settings name no base folder: the
// program's own folder when it is writable and not where installed programs
// live (/usr, /bin, /sbin: root may write there, but nobody wants pictures
// among the system's programs), else the user's pictures folder.
#ifndef QV_APP_WORKFLOW_PICTURE_FOLDER_H_
#define QV_APP_WORKFLOW_PICTURE_FOLDER_H_

#include <functional>
#include <string>
#include <string_view>

namespace qv {

// Reads an environment variable: null (or empty) when it is not set.
using EnvLookup = std::function<const char*(const char*)>;

// The user's pictures folder as a file-system path (UTF-8, '/'), without a
// trailing '/': $XDG_PICTURES_DIR when set; else the XDG_PICTURES_DIR line of
// $XDG_CONFIG_HOME/user-dirs.dirs ($HOME/.config/user-dirs.dirs when
// XDG_CONFIG_HOME is not set), its quotes removed and a leading "$HOME"
// expanded; else $HOME/Pictures. A value that is neither absolute nor
// "$HOME"-based is passed over, as the XDG tools do.
std::string UserPicturesFolder(const EnvLookup& env);

// runDirectory when runDirectoryWritable and it is not /usr, /bin or /sbin
// or a folder below them; else UserPicturesFolder(env).
// File-system paths (UTF-8, '/'), whatever characters they hold.
std::string ChooseBaseFolder(std::string_view runDirectory, bool runDirectoryWritable,
                             const EnvLookup& env);

// Whether the current user may create files in the folder at the
// file-system path `native` (empty is the root).
bool IsWritableFolder(std::string_view native);

// ChooseBaseFolder for ProgramFolder() (fileio/file_ops.h) and the process
// environment; HOME, when unset, is the user's home from the password
// database. On Windows the program's folder when a file can be made there
// and it is not below Program Files, else the known folder
// FOLDERID_Pictures.
std::string DefaultBaseFolder();

}  // namespace qv

#endif  // QV_APP_WORKFLOW_PICTURE_FOLDER_H_
