# The layers as the compiler sees them.
#
# Every folder of C++ code is seen through a tree of its own in the build
# tree, ${CMAKE_BINARY_DIR}/folders/<key>/<folder>/ (key: the folder with
# its slashes as dots, such as app.workflow): real folders down to
# <folder>, which holds a link to each C++ file of the source folder and
# nothing else. A library's include root is its folder's tree, and every
# C++ file is compiled through its folder's tree (qv_compile_through_trees),
# so that no way up leads out of the folder:
# - "core/../app/x.h" climbs from the real folder core/ of the include root
#   to the root, which holds core/ alone (a link to the folder itself would
#   climb to the source tree);
# - "../web/x.h", which the compiler first looks up beside the file that
#   includes it, climbs from the file's own folder in the tree to the root
#   too (beside the file in the source tree it would reach web/).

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

# qv_compile_through_trees()
# Called once all targets are made: has every target compile each C++ file
# of the source tree through its folder's tree instead of where it lies.
# Generated files, which lie in the build tree, stay where they are.
function(qv_compile_through_trees)
  set(dirs ${PROJECT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
        continue()
      endif()
      get_target_property(sources ${target} SOURCES)
      if(NOT sources)
        continue()
      endif()
      get_target_property(source_dir ${target} SOURCE_DIR)
      set(moved)
      foreach(source IN LISTS sources)
        if(source MATCHES "\\.cpp$" AND NOT source MATCHES "\\$<")
          cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE path)
          cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${path} NORMALIZE in_sources)
          cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${path} NORMALIZE in_build)
          if(in_sources AND NOT in_build)
            cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE file)
            cmake_path(GET file PARENT_PATH folder)
            qv_folder_tree(${folder} root)
            set(source ${root}/${file})
          endif()
        endif()
        list(APPEND moved ${source})
      endforeach()
      set_property(TARGET ${target} PROPERTY SOURCES ${moved})
    endforeach()
  endwhile()
endfunction()
