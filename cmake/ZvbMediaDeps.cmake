# The media libraries (SDL3, SDL3_ttf, SDL3_image, SDL3_mixer, Dear ImGui), built from
# Debian's sources by tools/build-media-deps.sh into a cache outside the clone, keyed by
# their pinned versions and build options. The media module (libzvbmedia.so) links
# them from there.
#
# ZVB_MEDIA_PREFIX may name another installation; by default it is the cache folder of
# the current pins, which tools/install-deps.sh fills.
set(ZVB_MEDIA_PREFIX "" CACHE PATH "Installation of the media libraries (empty: the build cache of the pinned versions)")
file(GLOB zvb_media_patches ${CMAKE_CURRENT_LIST_DIR}/../tools/media-deps/*.patch)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/../tools/media-deps.env ${CMAKE_CURRENT_LIST_DIR}/../tools/build-media-deps.sh
  ${zvb_media_patches})
set(zvb_media_prefix "${ZVB_MEDIA_PREFIX}")
if(NOT zvb_media_prefix)
  execute_process(COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/../tools/build-media-deps.sh --print-prefix
    OUTPUT_VARIABLE zvb_media_prefix OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  if(NOT EXISTS ${zvb_media_prefix}/.complete)
    message(FATAL_ERROR "The media libraries are not built yet (${zvb_media_prefix}): run tools/install-deps.sh")
  endif()
endif()
# The package folders are set on every configure, so a new key (new pins or options)
# replaces what an earlier configure found.
foreach(package SDL3 SDL3_ttf SDL3_image SDL3_mixer)
  set(${package}_DIR ${zvb_media_prefix}/lib/cmake/${package} CACHE PATH "" FORCE)
  find_package(${package} REQUIRED CONFIG NO_DEFAULT_PATH)
endforeach()
if(SDL3_VERSION VERSION_LESS 3.2.10)
  message(FATAL_ERROR "SDL3 ${SDL3_VERSION} found in ${zvb_media_prefix}; 3.2.10 or later is needed")
endif()
set(ZVB_IMGUI_DIR ${zvb_media_prefix}/imgui)
# Dear ImGui with its SDL3 and SDL_Renderer backends, compiled into the runtime under
# our configuration header (gui/imgui_config.h); its own warnings are not ours.
set(ZVB_IMGUI_SOURCES
  ${ZVB_IMGUI_DIR}/imgui.cpp
  ${ZVB_IMGUI_DIR}/imgui_draw.cpp
  ${ZVB_IMGUI_DIR}/imgui_tables.cpp
  ${ZVB_IMGUI_DIR}/imgui_widgets.cpp
  ${ZVB_IMGUI_DIR}/backends/imgui_impl_sdl3.cpp
  ${ZVB_IMGUI_DIR}/backends/imgui_impl_sdlrenderer3.cpp)
set_source_files_properties(${ZVB_IMGUI_SOURCES} PROPERTIES COMPILE_OPTIONS "-w")


# Debian's DejaVu Sans, copied as "zvbasic_default.ttf" beside an executable that opens
# windows, where the runtime looks for its default font.
set(ZVB_DEFAULT_FONT /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
function(zvb_copy_default_font target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ZVB_DEFAULT_FONT} $<TARGET_FILE_DIR:${target}>/zvbasic_default.ttf)
endfunction()
