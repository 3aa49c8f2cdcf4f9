# The layers as the compiler sees them.
#
# A library's include root is a tree of its own in the build tree,
# ${CMAKE_BINARY_DIR}/folders/<key>/<folder>/ (key: the folder with its
# slashes as dots, such as app.workflow): real folders down to <folder>,
# which holds a link to each C++ file of the source folder and nothing
# else. So "core/../app/x.h" climbs from the real folder core/ to the
# root, which holds core/ alone (a link to the folder itself would climb
# into the source tree). An include that climbs from the including file's
# own folder ("../web/x.h") is refused by layer_check's scan instead.

# qv_folder_tree(<folder> <out-var>)
# Makes the tree of <folder> (a path below the source root, such as
# app/workflow) once per configuration, and sets <out-var> to its root.
function(qv_folder_tree folder out)
  string(REPLACE "/" "." key ${folder})
  set(root ${CMAKE_BINARY_DIR}/folders/${key})
  get_property(made GLOBAL PROPERTY QV_FOLDER_TREE_${key})
  if(NOT made)
    # Made afresh, so that a file removed or renamed leaves no link behind;
    # the globs make the build configure again when a file comes or goes.
    file(REMOVE_RECURSE ${root})
    file(MAKE_DIRECTORY ${root}/${folder})
    set(source ${PROJECT_SOURCE_DIR}/${folder})
    file(GLOB files CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE ${source}
      ${source}/*.h ${source}/*.inc ${source}/*.cpp)
    foreach(file IN LISTS files)
      file(CREATE_LINK ${source}/${file} ${root}/${folder}/${file} SYMBOLIC)
    endforeach()
    set_property(GLOBAL PROPERTY QV_FOLDER_TREE_${key} TRUE)
  endif()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# qv_expose(<target> <folder>)
# Makes the headers of <folder> includable as "<folder>/x.h" by <target> and
# by whatever links it, and nothing else: a file can include the layers its
# target links and fails to build when it reaches for any other. An upward
# include is a build error, not a convention.
function(qv_expose target folder)
  qv_folder_tree(${folder} root)
  target_include_directories(${target} PUBLIC ${root})
endfunction()
