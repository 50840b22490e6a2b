# The layers of zvBasic and what each may use. One table: a part is a folder of the
# tree, built into one target; it may include the headers of the parts (or the single
# headers) listed after it, and its target may link the targets listed. The build
# refuses anything else: an include against the table fails the build with the file
# and line (cmake/check_includes.cmake, run before any part compiles), a link against
# it fails the configure step (zvb_check_layer_links).
#
#   part        target        may include                              may link
#   platform    zvb_platform  platform                                 -
#   engine      zvb_engine    engine platform media_rows               zvb_platform
#   frontend    zvb_frontend  frontend engine platform                 zvb_engine
#   builtins    zvb_builtins  builtins engine platform media_rows      zvb_engine zvb_platform
#   api         zvb_api       api engine frontend builtins platform    zvb_engine zvb_frontend zvb_builtins zvb_platform
#               zvbrt         (libzvbrt.so: the five above)
#   media_rows  -             media_rows engine/builtin_api.h          -
#   graphics    zvbmedia      graphics desktop + the engine interface  zvbrt
#   game2d      zvbmedia      game2d graphics + the engine interface   zvbrt
#   gui         zvbmedia      gui graphics + the engine interface      zvbrt
#   sound       zvbmedia      sound graphics + the engine interface    zvbrt
#   desktop     zvbmedia      desktop + the engine interface           zvbrt
#   media       zvbmedia      every part of the module, media_rows     zvbrt
#   host        zvb           api/native_setup.h engine/error.h engine/run_source.h engine/vm.h   zvbrt
#                             platform/file_io.h
#   game        veer          its own folders; the public headers only (its include path)         zvbrt
#
# "The engine interface" is what libzvbrt.so exports to the module (api/exports.map):
# values and their conversions, errors and argument access, the media services, the
# clipboard's desktop side, the random source, file reading, giving back freed memory
# and ending the process by a signal. The module's parts include nothing else of the core, and nothing of one
# another but graphics' headers, which they draw with; the media set-up (media/) joins
# them.

# The tree's root, whichever project includes this (the main one, or the fuzz tree's).
get_filename_component(ZVB_LAYERS_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

set(ZVB_ENGINE_INTERFACE
  engine/builtin_api.h engine/value.h engine/convert.h engine/error.h engine/media_services.h
  engine/program_base_dir.h platform/export.h platform/file_io.h platform/clipboard.h platform/c_names.h
  platform/allocator_tuning.h platform/process_lifetime.h platform/ending_signals.h builtins/data/random_source.h)

set(ZVB_LAYER_PARTS platform engine frontend builtins api media_rows graphics game2d gui sound desktop media host)
set(ZVB_LAYER_INCLUDES_platform platform)
set(ZVB_LAYER_INCLUDES_engine engine platform media_rows)
set(ZVB_LAYER_INCLUDES_frontend frontend engine platform)
set(ZVB_LAYER_INCLUDES_builtins builtins engine platform media_rows)
set(ZVB_LAYER_INCLUDES_api api engine frontend builtins platform)
set(ZVB_LAYER_INCLUDES_media_rows media_rows engine/builtin_api.h)
set(ZVB_LAYER_INCLUDES_graphics graphics desktop ${ZVB_ENGINE_INTERFACE})
set(ZVB_LAYER_INCLUDES_game2d game2d graphics ${ZVB_ENGINE_INTERFACE})
set(ZVB_LAYER_INCLUDES_gui gui graphics ${ZVB_ENGINE_INTERFACE})
set(ZVB_LAYER_INCLUDES_sound sound graphics ${ZVB_ENGINE_INTERFACE})
set(ZVB_LAYER_INCLUDES_desktop desktop ${ZVB_ENGINE_INTERFACE})
set(ZVB_LAYER_INCLUDES_media media media_rows graphics game2d gui sound desktop ${ZVB_ENGINE_INTERFACE})
set(ZVB_LAYER_INCLUDES_host api/native_setup.h engine/error.h engine/run_source.h engine/vm.h platform/file_io.h)

set(ZVB_LAYER_LINKS_zvb_platform "")
set(ZVB_LAYER_LINKS_zvb_engine zvb_platform)
set(ZVB_LAYER_LINKS_zvb_frontend zvb_engine)
set(ZVB_LAYER_LINKS_zvb_builtins zvb_engine zvb_platform)
set(ZVB_LAYER_LINKS_zvb_api zvb_engine zvb_frontend zvb_builtins zvb_platform)
set(ZVB_LAYER_LINKS_zvbrt zvb_api zvb_engine zvb_frontend zvb_builtins zvb_platform zvbcxx)
set(ZVB_LAYER_LINKS_zvb_media "")
set(ZVB_LAYER_LINKS_zvb_media_core "")
set(ZVB_LAYER_LINKS_zvbmedia zvb_media zvb_media_core zvbrt zvbcxx)
set(ZVB_LAYER_LINKS_zvb zvbrt zvbcxx)
set(ZVB_LAYER_LINKS_veer_game zvbrt)
set(ZVB_LAYER_LINKS_veer veer_game)

# The targets of the table, to tell them from outside libraries in the link check.
set(ZVB_LAYER_TARGETS zvb_platform zvb_engine zvb_frontend zvb_builtins zvb_api zvbcxx zvbrt zvb_media
  zvb_media_core zvbmedia zvb veer_game veer)

# The check of every part's includes, run once before the parts compile: a target
# `zvb_layer_includes` that the layer targets depend on. Its stamp depends on every
# source, so a changed file is checked again.
function(zvb_add_include_check root)
  set(rules "")
  set(all_sources "")
  foreach(part ${ZVB_LAYER_PARTS})
    if(part STREQUAL "host")
      set(folder ${ZVB_LAYERS_ROOT}/host)
    else()
      set(folder ${root}/${part})
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.h ${folder}/*.def)
    list(APPEND all_sources ${sources})
    string(REPLACE ";" "," allowed "${ZVB_LAYER_INCLUDES_${part}}")
    string(REPLACE ";" "," files "${sources}")
    string(APPEND rules "${part}|${allowed}|${files}\n")
  endforeach()
  set(rules_file ${CMAKE_CURRENT_BINARY_DIR}/zvb_layer_rules.txt)
  file(WRITE ${rules_file} "${rules}")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/zvb_layer_includes.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DRULES=${rules_file} -DROOT=${root} -P ${ZVB_LAYERS_ROOT}/cmake/check_includes.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${all_sources} ${rules_file} ${ZVB_LAYERS_ROOT}/cmake/check_includes.cmake
    COMMENT "Checking the layers' includes"
    VERBATIM)
  add_custom_target(zvb_layer_includes DEPENDS ${stamp})
endfunction()

# Refuses, at configure time, a link of a layer target that the table does not allow.
function(zvb_check_layer_links)
  foreach(target ${ZVB_LAYER_TARGETS})
    if(NOT TARGET ${target})
      continue()
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
    if(NOT links)
      continue()
    endif()
    foreach(link ${links})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      string(REGEX REPLACE "^\\$<LINK_LIBRARY:[A-Z_]+,(.*)>$" "\\1" link "${link}")
      if(link IN_LIST ZVB_LAYER_TARGETS AND NOT link IN_LIST ZVB_LAYER_LINKS_${target})
        message(FATAL_ERROR "The layers forbid ${target} to link ${link} (see cmake/ZvbLayers.cmake)")
      endif()
    endforeach()
  endforeach()
endfunction()
