# One library per folder. A folder's CMakeLists.txt calls kestrel_folder();
# its rooms (subfolders such as video/renderer/) call kestrel_room(). The
# floors a folder may include are checked by cmake/check_floors.cmake.
#
#   kestrel_<folder>          OBJECT library of <folder>/*.cpp except the
#                             stand-ins; linked into the executable and into
#                             every test and benchmark.
#   kestrel_<folder>_standin  STATIC library of <folder>/*_standin.cpp: the
#                             headless stand-ins. Linked last everywhere, so a
#                             stand-in's object is only taken where nothing
#                             real defines its functions (tests, or before the
#                             real part exists).
#   kestrel_<folder>_<room>   OBJECT library of <folder>/<room>/*.cpp: code
#                             that needs SDL, OpenGL or other host libraries;
#                             the executable and the benchmarks link it, unit
#                             tests never do.
#
# The global properties KESTREL_HEADLESS_LIBS (folders + stand-ins) and
# KESTREL_HOST_LIBS (folders + rooms + stand-ins) are what consumers link:
# the executable and benchmarks ${KESTREL_HOST_LIBS}, the tests
# ${KESTREL_HEADLESS_LIBS}.

# Include root and common links for every host library.
add_library(kestrel_includes INTERFACE)
target_include_directories(kestrel_includes INTERFACE ${CMAKE_SOURCE_DIR})
target_link_libraries(kestrel_includes INTERFACE Threads::Threads ${CMAKE_DL_LIBS})

# kestrel_folder([LINKS lib...] [EXCLUDE file.cpp...])
# LINKS: the lower folders' libraries and the host libraries this folder's
# code calls. EXCLUDE: files that belong to a named room in this folder.
function(kestrel_folder)
  cmake_parse_arguments(arg "" "" "LINKS;EXCLUDE" ${ARGN})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB standins CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_standin.cpp)
  foreach(file ${standins} ${arg_EXCLUDE})
    get_filename_component(file ${file} ABSOLUTE)
    list(REMOVE_ITEM sources ${file})
  endforeach()
  add_library(kestrel_${folder} OBJECT ${sources})
  target_link_libraries(kestrel_${folder} PUBLIC kestrel_includes ${arg_LINKS})
  set_property(GLOBAL APPEND PROPERTY KESTREL_FOLDER_LIBS kestrel_${folder})
  if(standins)
    add_library(kestrel_${folder}_standin STATIC ${standins})
    target_link_libraries(kestrel_${folder}_standin PUBLIC kestrel_includes)
    set_property(GLOBAL APPEND PROPERTY KESTREL_STANDIN_LIBS kestrel_${folder}_standin)
  endif()
endfunction()

# kestrel_room(NAME [SOURCES file.cpp...] [LINKS lib...])
# The room's sources are <folder>/NAME/*.cpp plus SOURCES.
function(kestrel_room name)
  cmake_parse_arguments(arg "" "" "SOURCES;LINKS" ${ARGN})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  add_library(kestrel_${folder}_${name} OBJECT ${sources} ${arg_SOURCES})
  target_link_libraries(kestrel_${folder}_${name} PUBLIC kestrel_${folder} ${arg_LINKS})
  set_property(GLOBAL APPEND PROPERTY KESTREL_ROOM_LIBS kestrel_${folder}_${name})
endfunction()

# Fills KESTREL_HEADLESS_LIBS and KESTREL_HOST_LIBS in the caller's scope;
# call after every folder has been added.
function(kestrel_link_sets)
  get_property(folders GLOBAL PROPERTY KESTREL_FOLDER_LIBS)
  get_property(rooms GLOBAL PROPERTY KESTREL_ROOM_LIBS)
  get_property(standins GLOBAL PROPERTY KESTREL_STANDIN_LIBS)
  set(KESTREL_HEADLESS_LIBS ${folders} ${standins} PARENT_SCOPE)
  set(KESTREL_HOST_LIBS ${folders} ${rooms} ${standins} PARENT_SCOPE)
endfunction()
