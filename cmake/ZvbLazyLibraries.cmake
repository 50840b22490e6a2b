# The libraries the runtime loads on first use instead of linking them: SDL3 with
# SDL3_ttf, SDL3_image and SDL3_mixer, X11 (screen capture), libtiff and giflib
# (screenshots). Their headers are used as usual; their functions are stubs generated
# from the libraries' export lists (tools/lazy-stubs.sh) and bound on the first call by
# runtime/platform/lazy_libraries.cpp. Needs ZvbMediaDeps.cmake and the pkg-config
# targets ZVB_X11 and ZVB_IMAGE_LIBS.
enable_language(ASM)
set(ZVB_LAZY_DIR ${CMAKE_CURRENT_LIST_DIR}/..)
set(ZVB_LAZY_LIBRARY_FILES
  $<TARGET_FILE:SDL3::SDL3-shared>
  $<TARGET_FILE:SDL3_ttf::SDL3_ttf-shared>
  $<TARGET_FILE:SDL3_image::SDL3_image-shared>
  $<TARGET_FILE:SDL3_mixer::SDL3_mixer-shared>
  ${ZVB_X11_LINK_LIBRARIES}
  ${ZVB_IMAGE_LIBS_LINK_LIBRARIES})

# Gives `target` (which compiles runtime/platform/lazy_libraries.cpp) the stubs, the
# way into the binder, the libraries' headers and what dlopen needs.
function(zvb_lazy_libraries target)
  set(stubs ${CMAKE_CURRENT_BINARY_DIR}/${target}_lazy_stubs.S)
  add_custom_command(OUTPUT ${stubs}
    COMMAND bash ${ZVB_LAZY_DIR}/tools/lazy-stubs.sh ${stubs} ${ZVB_LAZY_LIBRARY_FILES}
    DEPENDS ${ZVB_LAZY_DIR}/tools/lazy-stubs.sh ${ZVB_LAZY_LIBRARY_FILES}
    COMMENT "Generating the stubs of the libraries loaded on first use"
    VERBATIM)
  target_sources(${target} PRIVATE ${stubs} ${ZVB_LAZY_DIR}/runtime/platform/lazy_call_x86_64.S)
  foreach(headers SDL3::Headers SDL3_ttf::SDL3_ttf-shared SDL3_image::SDL3_image-shared
                  SDL3_mixer::SDL3_mixer-shared PkgConfig::ZVB_X11 PkgConfig::ZVB_IMAGE_LIBS)
    get_target_property(dirs ${headers} INTERFACE_INCLUDE_DIRECTORIES)
    if(dirs)
      target_include_directories(${target} SYSTEM PUBLIC ${dirs})
    endif()
  endforeach()
  target_link_libraries(${target} PUBLIC ${CMAKE_DL_LIBS})
endfunction()
