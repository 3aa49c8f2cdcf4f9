# qv_expose(<target> <folder>)
# Makes the headers of <folder> (a path below the source root, such as
# app/workflow) includable as "<folder>/x.h" by <target> and by whatever
# links it, and nothing else. Each library gets an include root of its own
# in the build tree that holds only a link to its folder, so a file can
# include the layers its target links and fails to build when it reaches
# for any other: an upward include is a build error, not a convention.
function(qv_expose target folder)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()
