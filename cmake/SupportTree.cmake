# The TeX support tree: every file the TeX engine may read for a label, laid out under
# ${ZOR_BUILD_ROOT}/sys/tex the way the library's file opener searches it, and installed beside the
# library's data files.
#
#   sys/tex/zorarticle.cls                 our own document class (support/tex)
#   sys/tex/latex/base/                    size files, font definition files, the dvips backend file
#   sys/tex/tfm/                           Computer Modern and AMS font metrics
#   sys/tex/format/smallendian/latex.fmt   the LaTeX format of the installed pdfTeX, uncompressed
#
# Everything but the class comes from the installed TeX Live, located with kpsewhich when the
# project is configured. The same file is run in script mode (cmake -P) at build time to lay the
# tree out from the manifest written at configure time.

if(CMAKE_SCRIPT_MODE_FILE)
  # Build step. Inputs: ZOR_SUPPORT_MANIFEST (lines "<subdirectory>|<source file>"),
  # ZOR_SUPPORT_ROOT, ZOR_SUPPORT_STAMP, ZOR_GZIP.
  set(tree "${ZOR_SUPPORT_ROOT}/sys/tex")
  # Laid out afresh so that a file dropped from the manifest does not linger in the tree.
  file(REMOVE_RECURSE "${tree}")
  file(STRINGS "${ZOR_SUPPORT_MANIFEST}" entries)
  foreach(entry IN LISTS entries)
    string(FIND "${entry}" "|" bar)
    string(SUBSTRING "${entry}" 0 ${bar} subdirectory)
    math(EXPR after "${bar} + 1")
    string(SUBSTRING "${entry}" ${after} -1 source)
    get_filename_component(name "${source}" NAME)
    if(subdirectory STREQUAL ".")
      set(destination "${tree}/${name}")
    else()
      set(destination "${tree}/${subdirectory}/${name}")
    endif()
    if(name MATCHES "\\.fmt$")
      # TeX Live keeps its formats gzip-compressed; the engine is given the format as it is
      # stored here, and an uncompressed one loads faster.
      file(READ "${source}" magic LIMIT 2 HEX)
      get_filename_component(destination_dir "${destination}" DIRECTORY)
      file(MAKE_DIRECTORY "${destination_dir}")
      if(magic STREQUAL "1f8b")
        execute_process(COMMAND "${ZOR_GZIP}" -dc "${source}"
          OUTPUT_FILE "${destination}.part"
          RESULT_VARIABLE gzip_result)
        if(NOT gzip_result EQUAL 0)
          file(REMOVE "${destination}.part")
          message(FATAL_ERROR "could not uncompress ${source}: ${gzip_result}")
        endif()
        file(RENAME "${destination}.part" "${destination}")
      else()
        configure_file("${source}" "${destination}" COPYONLY)
      endif()
    else()
      configure_file("${source}" "${destination}" COPYONLY)
    endif()
  endforeach()
  file(TOUCH "${ZOR_SUPPORT_STAMP}")
  return()
endif()

# Configure step.
find_program(ZOR_KPSEWHICH kpsewhich)
find_program(ZOR_GZIP gzip)
if(NOT ZOR_KPSEWHICH OR NOT ZOR_GZIP)
  message(FATAL_ERROR "The TeX support tree needs TeX Live's kpsewhich and gzip "
    "(scripts/install-deps installs them); configure with -DZOR_BUILD_SUPPORT_TREE=OFF to build "
    "without it.")
endif()

# The path kpsewhich gives for `name` (with extra kpsewhich options), or a configure error.
function(zor_locate_tex_file out name)
  execute_process(COMMAND "${ZOR_KPSEWHICH}" ${ARGN} "${name}"
    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR found STREQUAL "" OR NOT EXISTS "${found}")
    message(FATAL_ERROR "TeX Live has no ${name} (kpsewhich ${ARGN} ${name}); "
      "scripts/install-deps installs texlive-binaries and texlive-latex-base.")
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The format must be the one written by the pdfTeX that will run it.
zor_locate_tex_file(zor_latex_format latex.fmt -engine=pdftex)
zor_locate_tex_file(zor_size10 size10.clo)
zor_locate_tex_file(zor_dvips_backend l3backend-dvips.def)
zor_locate_tex_file(zor_cmr10 cmr10.tfm)
zor_locate_tex_file(zor_msam10 msam10.tfm)

get_filename_component(zor_latex_base_dir "${zor_size10}" DIRECTORY)
get_filename_component(zor_cm_tfm_dir "${zor_cmr10}" DIRECTORY)
get_filename_component(zor_ams_symbols_dir "${zor_msam10}" DIRECTORY)
get_filename_component(zor_ams_tfm_dir "${zor_ams_symbols_dir}" DIRECTORY)

file(GLOB zor_size_files "${zor_latex_base_dir}/size1?.clo")
file(GLOB zor_font_definitions "${zor_latex_base_dir}/*.fd")
file(GLOB zor_cm_metrics "${zor_cm_tfm_dir}/*.tfm")
file(GLOB_RECURSE zor_ams_metrics "${zor_ams_tfm_dir}/*.tfm")
list(SORT zor_size_files)
list(SORT zor_font_definitions)
list(SORT zor_cm_metrics)
list(SORT zor_ams_metrics)

set(zor_support_sources)
set(zor_manifest "")
function(zor_add_to_tree subdirectory)
  foreach(source IN LISTS ARGN)
    string(APPEND zor_manifest "${subdirectory}|${source}\n")
    list(APPEND zor_support_sources "${source}")
  endforeach()
  set(zor_manifest "${zor_manifest}" PARENT_SCOPE)
  set(zor_support_sources "${zor_support_sources}" PARENT_SCOPE)
endfunction()

zor_add_to_tree(. "${PROJECT_SOURCE_DIR}/support/tex/zorarticle.cls")
zor_add_to_tree(latex/base ${zor_size_files} ${zor_font_definitions} "${zor_dvips_backend}")

# The metrics directory is flat: two fonts of the same name would shadow each other.
set(zor_metric_names)
foreach(metric IN LISTS zor_cm_metrics zor_ams_metrics)
  get_filename_component(metric_name "${metric}" NAME)
  if(metric_name IN_LIST zor_metric_names)
    message(FATAL_ERROR "two font metric files named ${metric_name} in TeX Live")
  endif()
  list(APPEND zor_metric_names "${metric_name}")
endforeach()
zor_add_to_tree(tfm ${zor_cm_metrics} ${zor_ams_metrics})
zor_add_to_tree(format/smallendian "${zor_latex_format}")

set(zor_support_manifest_file "${CMAKE_BINARY_DIR}/support-tree/manifest.txt")
set(zor_support_stamp "${CMAKE_BINARY_DIR}/support-tree/built.stamp")
# Written only when it changes, so that reconfiguring does not rebuild the tree.
file(CONFIGURE OUTPUT "${zor_support_manifest_file}" CONTENT "${zor_manifest}" @ONLY)

add_custom_command(OUTPUT "${zor_support_stamp}"
  COMMAND "${CMAKE_COMMAND}"
    "-DZOR_SUPPORT_MANIFEST=${zor_support_manifest_file}"
    "-DZOR_SUPPORT_ROOT=${ZOR_BUILD_ROOT}"
    "-DZOR_SUPPORT_STAMP=${zor_support_stamp}"
    "-DZOR_GZIP=${ZOR_GZIP}"
    -P "${CMAKE_CURRENT_LIST_FILE}"
  DEPENDS "${CMAKE_CURRENT_LIST_FILE}" "${zor_support_manifest_file}" ${zor_support_sources}
  COMMENT "Laying out the TeX support tree in ${ZOR_BUILD_ROOT}"
  VERBATIM)
add_custom_target(zor_support_tree ALL DEPENDS "${zor_support_stamp}")

install(DIRECTORY "${ZOR_BUILD_ROOT}/" DESTINATION "${ZOR_INSTALL_ROOT_REL}")
