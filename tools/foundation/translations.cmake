# vx_add_translations(<target> PREFIX <resource prefix> TS_DIR <folder>)
# Every "<folder>/<language>/<Table>.ts" becomes "<Table>.qm" through lrelease
# and is embedded in <target> as the resource ":<prefix>/<language>/<Table>.qm",
# the layout LanguageBundle reads (one folder per language code, one table
# per file, the table's name as its context).
function(vx_add_translations target)
  cmake_parse_arguments(A "" "PREFIX;TS_DIR" "" ${ARGN})
  file(GLOB_RECURSE tsFiles RELATIVE ${A_TS_DIR} CONFIGURE_DEPENDS ${A_TS_DIR}/*.ts)
  set(outRoot ${CMAKE_CURRENT_BINARY_DIR}/${target}_lang)
  set(qmFiles "")
  foreach(rel IN LISTS tsFiles)
    string(REGEX REPLACE "\\.ts$" ".qm" relQm ${rel})
    set(out ${outRoot}/${relQm})
    get_filename_component(outDir ${out} DIRECTORY)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${outDir}
      COMMAND Qt6::lrelease -silent ${A_TS_DIR}/${rel} -qm ${out}
      DEPENDS ${A_TS_DIR}/${rel} VERBATIM)
    list(APPEND qmFiles ${out})
  endforeach()
  qt_add_resources(${target} ${target}_lang PREFIX ${A_PREFIX} BASE ${outRoot} FILES ${qmFiles})
endfunction()
