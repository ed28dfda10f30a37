cmake_minimum_required(VERSION 3.25)
# Fails when a host folder includes a header of a floor above its own.
# Run as: cmake -DROOT=<source dir> -P check_floors.cmake
#
# A folder may include its own floor and every floor below. From a higher
# floor it may include only the hand-over headers listed below: small headers
# without SDL or OpenGL through which a lower floor hands work up (their
# implementations are linked into the same program). SDL and OpenGL headers
# may be included only inside a room (a subfolder) or the files listed in
# `host_library_files`; <GL/glcorearb.h> (enumerants and types) anywhere.

set(floor_platform 0)
set(floor_runtime 1)
set(floor_hw 2)
set(floor_gx 2)
set(floor_audio 2)
set(floor_boot 3)
set(floor_video 3)
set(floor_wii 3)
set(floor_game 4)
set(floor_launcher 4)

set(handover_headers
  video/video_handover.h  # retrace and XFB hand-over, whether a renderer exists
  video/pad_state.h       # controller states and rumble (serial interface)
  video/glyphs.h          # button pictures recognised in decoded textures
  wii/ios_ipc.h           # the Wii IPC block on the bus
  wii/classic_filter.h    # Classic Controller reports on the serial bus
  boot/disc.h             # the drive reads the mounted disc
)

set(host_library_files
  audio/audio_output_device.cpp  # SDL's audio device
  audio/audio_output_device.h
  launcher/message_box.cpp       # SDL's message box, in the executable only
)

set(failures "")
foreach(folder platform runtime hw gx audio boot video wii game launcher)
  file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
  foreach(file ${files})
    file(STRINGS ${ROOT}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    string(REGEX MATCH "^${folder}/[^/]+/" in_room "${file}")
    foreach(line ${lines})
      if(line MATCHES "#[ \t]*include[ \t]*\"(([a-z_0-9]+)/[^\"]+)\"")
        set(header ${CMAKE_MATCH_1})
        set(target ${CMAKE_MATCH_2})
        if(NOT DEFINED floor_${target})
          continue()
        endif()
        if(floor_${target} GREATER floor_${folder} AND NOT header IN_LIST handover_headers)
          list(APPEND failures "${file}: includes ${header} (floor ${floor_${target}} above ${folder}'s ${floor_${folder}})")
        endif()
      elseif(line MATCHES "#[ \t]*include[ \t]*<((SDL|GL/|GLES|epoxy|EGL|KHR)[^>]*)>")
        # OpenGL's enumerants and types alone need no library.
        if(NOT in_room AND NOT file IN_LIST host_library_files AND NOT CMAKE_MATCH_1 STREQUAL "GL/glcorearb.h")
          list(APPEND failures "${file}: includes <${CMAKE_MATCH_1}> outside a room")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "Floor check failed (see ARCHITECTURE.md):\n  ${text}")
endif()
