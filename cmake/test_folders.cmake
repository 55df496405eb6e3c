# tests/<area>/ mirrors the tree; each suite folder has its own CMakeLists.txt.
# A folder whose suites drive a program or library that this configuration
# leaves out (TESSEL_BUILD_APPS, _GUI, _TOOLS off) is skipped with it.
set(tessel_test_needs
  engine_output:tesselplay_core
  tesselplay:tesselplay
  tesseldemo:tesseldemo
  platform_dialog:tessel_platform_dialog_fltk
  songmerge:songmerge_core
  wav2qsx:wav2qsx
  launchers:qsxed
  mesh:tessel_mesh
  examples:example_render_memory
  examples:tesselplay_core)
file(GLOB tessel_test_dirs LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/tests/*)
foreach(dir ${tessel_test_dirs})
  if(NOT IS_DIRECTORY ${dir} OR NOT EXISTS ${dir}/CMakeLists.txt)
    continue()
  endif()
  get_filename_component(folder ${dir} NAME)
  set(missing "")
  foreach(need ${tessel_test_needs})
    string(REPLACE ":" ";" pair ${need})
    list(GET pair 0 needer)
    list(GET pair 1 target)
    if(needer STREQUAL folder AND NOT TARGET ${target})
      set(missing ${target})
    endif()
  endforeach()
  if(missing)
    message(STATUS "tests/${folder} skipped: ${missing} is not built in this configuration")
  else()
    add_subdirectory(${dir})
  endif()
endforeach()
