# cmake -DROOTS=<folder;...> -P check_includes.cmake
# Fails, naming each, when a C++ file under ROOTS has a quoted include
# with a ".." in its path: from a file's own folder the compiler would
# find it wherever it leads, past the include roots that keep the layers
# apart.
if(NOT ROOTS)
  message(FATAL_ERROR "ROOTS must be given")
endif()
set(found "")
foreach(root IN LISTS ROOTS)
  file(GLOB_RECURSE files LIST_DIRECTORIES false
    ${root}/*.cpp ${root}/*.h ${root}/*.inc)
  foreach(file IN LISTS files)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*\\.\\.")
    foreach(line IN LISTS lines)
      string(APPEND found "${file}: ${line}\n")
    endforeach()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "includes that climb out of their folder:\n${found}")
endif()
