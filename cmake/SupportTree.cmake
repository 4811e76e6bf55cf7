# The TeX support tree: every file the TeX engine may read for a label, laid out under
# ${ZOR_BUILD_ROOT}/sys/tex the way the library's file opener searches it, and installed beside the
# library's data files.
#
#   sys/tex/zorarticle.cls                 our own document class (support/tex)
#   sys/tex/latex/base/                    size files, all font definition files, the dvips backend
#                                          file, the packages the class loads and what they load
#   sys/tex/tfm/                           all of TeX Live's font metrics
#   sys/tex/format/smallendian/latex.fmt   the LaTeX format of the installed pdfTeX, uncompressed
#   sys/tex/zorsupport.lst                 every file of the tree with its size and SHA-256, which
#                                          the engine stages (and whose digest names the staged tree)
#
# Beside it, the files that draw those fonts, for hosts (TeX reads none of them, so they stay out
# of sys/tex and out of what the engine stages):
#
#   sys/fonts/pdftex.map                   the font map of every font the metrics cover
#   sys/fonts/type1/                       the outlines (.pfb) it names
#   sys/fonts/enc/                         the encoding files it names
#   sys/fonts/vf/                          the virtual fonts among the metrics
#
# Everything but the class comes from the installed TeX Live, located with kpsewhich when the
# project is configured. The same file is run in script mode (cmake -P) at build time to lay the
# tree out from the manifest written at configure time.

if(CMAKE_SCRIPT_MODE_FILE)
  # Build step. Inputs: ZOR_SUPPORT_MANIFEST (lines "<tree>|<subdirectory>|<source file>", the
  # tree being tex or fonts), ZOR_SUPPORT_ROOT, ZOR_SUPPORT_STAMP, ZOR_GZIP.
  set(tree "${ZOR_SUPPORT_ROOT}/sys/tex")
  # Laid out afresh so that a file dropped from the manifest does not linger in the tree.
  file(REMOVE_RECURSE "${tree}" "${ZOR_SUPPORT_ROOT}/sys/fonts")
  file(STRINGS "${ZOR_SUPPORT_MANIFEST}" entries)
  foreach(entry IN LISTS entries)
    string(FIND "${entry}" "|" bar)
    string(SUBSTRING "${entry}" 0 ${bar} part)
    math(EXPR after "${bar} + 1")
    string(SUBSTRING "${entry}" ${after} -1 entry)
    string(FIND "${entry}" "|" bar)
    string(SUBSTRING "${entry}" 0 ${bar} subdirectory)
    math(EXPR after "${bar} + 1")
    string(SUBSTRING "${entry}" ${after} -1 source)
    get_filename_component(name "${source}" NAME)
    set(part_root "${ZOR_SUPPORT_ROOT}/sys/${part}")
    if(subdirectory STREQUAL ".")
      set(destination "${part_root}/${name}")
    else()
      set(destination "${part_root}/${subdirectory}/${name}")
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
  # The engine stages the files this lists, through the library's file opener, into a directory
  # its processes share: it is written from what the tree holds, so whatever goes into the tree is
  # staged. Each line is "<path> <size> <sha256>": the sizes let the engine tell a damaged staged
  # tree, and the digests make the listing's own digest (the staged directory's name) change
  # whenever any file does, so that a rebuilt tree is never mistaken for an older one.
  file(GLOB_RECURSE laid_out LIST_DIRECTORIES false RELATIVE "${tree}" "${tree}/*")
  list(SORT laid_out)
  set(listing "")
  foreach(path IN LISTS laid_out)
    file(SIZE "${tree}/${path}" size)
    file(SHA256 "${tree}/${path}" digest)
    string(APPEND listing "${path} ${size} ${digest}\n")
  endforeach()
  file(WRITE "${tree}/zorsupport.lst" "${listing}")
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

# kpsewhich runs in an empty directory: its search paths start with ".", and a stray file in the
# build directory must not find its way into the tree.
set(zor_lookup_dir "${CMAKE_BINARY_DIR}/support-tree/lookup")
file(REMOVE_RECURSE "${zor_lookup_dir}")
file(MAKE_DIRECTORY "${zor_lookup_dir}")

# The path kpsewhich gives for `name` (with extra kpsewhich options), or a configure error.
function(zor_locate_tex_file out name)
  execute_process(COMMAND "${ZOR_KPSEWHICH}" ${ARGN} "${name}"
    WORKING_DIRECTORY "${zor_lookup_dir}"
    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR found STREQUAL "" OR NOT EXISTS "${found}")
    message(FATAL_ERROR "TeX Live has no ${name} (kpsewhich ${ARGN} ${name}); "
      "scripts/install-deps installs texlive-binaries and texlive-latex-base (with texlive-base).")
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The trees that TeX Live's packages install into. The user's, the site's and the generated
# trees (home, /usr/local, /etc, /var, mktextfm's output) would make the tree depend on who
# builds it.
set(zor_distribution_trees)
foreach(variable TEXMFDIST TEXMFMAIN TEXMFDEBIAN)
  execute_process(COMMAND "${ZOR_KPSEWHICH}" -var-value "${variable}"
    WORKING_DIRECTORY "${zor_lookup_dir}"
    OUTPUT_VARIABLE tree OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
  if(result EQUAL 0 AND IS_ABSOLUTE "${tree}" AND IS_DIRECTORY "${tree}")
    list(APPEND zor_distribution_trees "${tree}")
  endif()
endforeach()
list(REMOVE_DUPLICATES zor_distribution_trees)
if(NOT zor_distribution_trees)
  message(FATAL_ERROR "kpsewhich names no TeX Live tree (TEXMFDIST)")
endif()

# The directories pdfTeX searches for files of kpsewhich's `format` (tfm, tex) when it runs
# LaTeX, in its search order, within the distribution trees.
function(zor_search_directories out format)
  execute_process(COMMAND "${ZOR_KPSEWHICH}" -engine=pdftex -progname=latex "-show-path=${format}"
    WORKING_DIRECTORY "${zor_lookup_dir}"
    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
  if(result EQUAL 0)
    execute_process(COMMAND "${ZOR_KPSEWHICH}" -engine=pdftex -progname=latex "-expand-path=${path}"
      WORKING_DIRECTORY "${zor_lookup_dir}"
      OUTPUT_VARIABLE directories OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
  endif()
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "kpsewhich cannot expand TeX's ${format} search path")
  endif()
  string(REPLACE ":" ";" directories "${directories}")
  set(kept)
  foreach(directory IN LISTS directories)
    foreach(tree IN LISTS zor_distribution_trees)
      string(FIND "${directory}/" "${tree}/" at)
      if(at EQUAL 0)
        list(APPEND kept "${directory}")
        break()
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES kept)
  set(${out} "${kept}" PARENT_SCOPE)
endfunction()

# Every file called `pattern` in `directories`, one per name, since the tree's directories are
# flat. Where TeX Live has several files of one name, the one kpsewhich finds wins, as it is the
# one TeX itself would read; the rest keep the search order, then name order, so the tree is the
# same on every configure.
function(zor_collect_tex_files out pattern format)
  zor_search_directories(directories ${format})
  set(names)
  set(files)
  set(shadowed)
  foreach(directory IN LISTS directories)
    file(GLOB found LIST_DIRECTORIES false "${directory}/${pattern}")
    list(SORT found)
    foreach(file IN LISTS found)
      get_filename_component(name "${file}" NAME)
      if(DEFINED zor_seen_${name})
        list(APPEND shadowed "${name}")
      else()
        set(zor_seen_${name} TRUE)
        list(APPEND names "${name}")
        list(APPEND files "${file}")
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES shadowed)
  foreach(name IN LISTS shadowed)
    zor_locate_tex_file(chosen "${name}" -engine=pdftex -progname=latex)
    list(FIND names "${name}" at)
    list(REMOVE_AT files ${at})
    list(INSERT files ${at} "${chosen}")
  endforeach()
  set(${out} "${files}" PARENT_SCOPE)
endfunction()

# The format must be the one written by the pdfTeX that will run it.
zor_locate_tex_file(zor_latex_format latex.fmt -engine=pdftex)
zor_locate_tex_file(zor_size10 size10.clo -engine=pdftex -progname=latex)
zor_locate_tex_file(zor_dvips_backend l3backend-dvips.def -engine=pdftex -progname=latex)
get_filename_component(zor_latex_base_dir "${zor_size10}" DIRECTORY)
file(GLOB zor_size_files "${zor_latex_base_dir}/size1?.clo")
list(SORT zor_size_files)

# All of TeX Live's font metrics (Computer Modern, AMS, EC and TC among them) and font
# definitions, so that any font a label selects behaves as it does under TeX Live's latex.
zor_collect_tex_files(zor_metrics "*.tfm" tfm)
zor_collect_tex_files(zor_font_definitions "*.fd" tex)

# What zorarticle.cls loads, with everything those files load in turn (found by running latex
# with -recorder over a label that uses them all): amsmath and its parts, amssymb with amsfonts,
# color with its configuration, the dvips driver and its named colours.
set(zor_package_names
  amsmath.sty amstext.sty amsgen.sty amsbsy.sty amsopn.sty
  amssymb.sty amsfonts.sty
  color.sty color.cfg mathcolor.ltx dvips.def dvipsnam.def)
set(zor_packages)
foreach(name IN LISTS zor_package_names)
  zor_locate_tex_file(found "${name}" -engine=pdftex -progname=latex)
  list(APPEND zor_packages "${found}")
endforeach()

set(zor_support_sources)
set(zor_manifest "")
# Adds files to one directory of the TeX tree (part tex) or of the hosts' font files (part
# fonts). The directories are flat: two files of one name would shadow each other, so that is a
# configure error.
function(zor_add_to_part part subdirectory)
  foreach(source IN LISTS ARGN)
    get_filename_component(name "${source}" NAME)
    set(slot "zor_in_tree_${part}_${subdirectory}_${name}")
    if(DEFINED ${slot})
      message(FATAL_ERROR "two files named ${name} for ${subdirectory} of the support tree: "
        "${${slot}} and ${source}")
    endif()
    set(${slot} "${source}")
    set(${slot} "${source}" PARENT_SCOPE)
    string(APPEND zor_manifest "${part}|${subdirectory}|${source}\n")
    list(APPEND zor_support_sources "${source}")
  endforeach()
  set(zor_manifest "${zor_manifest}" PARENT_SCOPE)
  set(zor_support_sources "${zor_support_sources}" PARENT_SCOPE)
endfunction()
macro(zor_add_to_tree subdirectory)
  zor_add_to_part(tex "${subdirectory}" ${ARGN})
endmacro()

zor_add_to_tree(. "${PROJECT_SOURCE_DIR}/support/tex/zorarticle.cls")
zor_add_to_tree(latex/base ${zor_size_files} ${zor_font_definitions} "${zor_dvips_backend}"
  ${zor_packages})
zor_add_to_tree(tfm ${zor_metrics})
zor_add_to_tree(format/smallendian "${zor_latex_format}")

# The files that draw the tree's fonts. The font map is TeX Live's pdftex.map cut down to the
# fonts the tree has metrics for; a font of a family of design sizes (a name ending in four
# digits, as the EC and TC fonts are named) whose own outline is not installed is drawn with the
# outline of the nearest size of its family that is (cm-super-minimal ships the 10pt designs of
# EC and TC only): the positions come from its own metrics all the same.
zor_locate_tex_file(zor_pdftex_map pdftex.map -engine=pdftex)
set(zor_tree_font_names)
foreach(metric IN LISTS zor_metrics)
  get_filename_component(font "${metric}" NAME_WE)
  list(APPEND zor_tree_font_names "${font}")
  set(zor_tree_font_${font} TRUE)
endforeach()

# The files a map line names (outline and encoding), without the '<', '<<' or '<[' before them.
function(zor_map_line_files out line)
  string(REGEX MATCHALL "<[<\\[]?[^ \t\"<]+" tokens "${line}")
  set(files)
  foreach(token IN LISTS tokens)
    string(REGEX REPLACE "^<[<\\[]?" "" token "${token}")
    list(APPEND files "${token}")
  endforeach()
  set(${out} "${files}" PARENT_SCOPE)
endfunction()

# The lines of the map, first entry of a name winning as pdfTeX takes them, kept for the tree's
# fonts and for the families of design sizes among them.
file(STRINGS "${zor_pdftex_map}" zor_map_lines)
set(zor_mapped_names)
set(zor_map_files)
foreach(line IN LISTS zor_map_lines)
  if(line MATCHES "^([A-Za-z0-9_-]+)[ \t]")
    set(font "${CMAKE_MATCH_1}")
    if(DEFINED zor_tree_font_${font} AND NOT DEFINED zor_map_line_${font})
      set(zor_map_line_${font} "${line}")
      list(APPEND zor_mapped_names "${font}")
      zor_map_line_files(files "${line}")
      list(APPEND zor_map_files ${files})
    endif()
  endif()
endforeach()
list(REMOVE_DUPLICATES zor_map_files)

# Where TeX Live keeps each file the map names (one kpsewhich run for all of them); a file it
# does not have leaves its fonts without an outline.
set(zor_found_font_files)
if(zor_map_files)
  execute_process(COMMAND "${ZOR_KPSEWHICH}" -engine=pdftex ${zor_map_files}
    WORKING_DIRECTORY "${zor_lookup_dir}"
    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REPLACE "\n" ";" found "${found}")
  foreach(path IN LISTS found)
    get_filename_component(name "${path}" NAME)
    if(EXISTS "${path}" AND NOT DEFINED zor_font_file_${name})
      set(zor_font_file_${name} "${path}")
    endif()
  endforeach()
endif()

# A map line whose files are all there.
function(zor_map_line_usable out font)
  set(usable FALSE)
  if(DEFINED zor_map_line_${font})
    zor_map_line_files(files "${zor_map_line_${font}}")
    set(usable TRUE)
    set(has_outline FALSE)
    foreach(file IN LISTS files)
      if(NOT DEFINED zor_font_file_${file})
        set(usable FALSE)
      elseif(NOT file MATCHES "\\.enc$")
        set(has_outline TRUE)
      endif()
    endforeach()
    if(NOT has_outline)
      set(usable FALSE)
    endif()
  endif()
  set(${out} ${usable} PARENT_SCOPE)
endfunction()

set(zor_font_map_text "% The fonts of this support tree: TeX Live's ${zor_pdftex_map}, cut down\n")
string(APPEND zor_font_map_text "% to them; sizes without an outline of their own take their family's nearest.\n")
set(zor_font_files_used)
set(zor_fonts_without_outline)
foreach(font IN LISTS zor_tree_font_names)
  zor_map_line_usable(usable "${font}")
  set(line "")
  if(usable)
    set(line "${zor_map_line_${font}}")
  elseif(font MATCHES "^(.*[a-z])([0-9][0-9][0-9][0-9])$")
    set(family "${CMAKE_MATCH_1}")
    set(size "${CMAKE_MATCH_2}")
    string(REGEX REPLACE "^0+([0-9])" "\\1" size "${size}")
    set(best "")
    set(best_distance 100000)
    foreach(sibling IN LISTS zor_mapped_names)
      if(sibling MATCHES "^${family}([0-9][0-9][0-9][0-9])$")
        string(REGEX REPLACE "^0+([0-9])" "\\1" sibling_size "${CMAKE_MATCH_1}")
        math(EXPR distance "${sibling_size} - ${size}")
        if(distance LESS 0)
          math(EXPR distance "0 - ${distance}")
        endif()
        zor_map_line_usable(sibling_usable "${sibling}")
        if(sibling_usable AND distance LESS best_distance)
          set(best "${sibling}")
          set(best_distance ${distance})
        endif()
      endif()
    endforeach()
    if(best)
      string(REGEX REPLACE "^${best}" "${font}" line "${zor_map_line_${best}}")
    endif()
  endif()
  if(line)
    string(APPEND zor_font_map_text "${line}\n")
    zor_map_line_files(files "${line}")
    list(APPEND zor_font_files_used ${files})
  else()
    list(APPEND zor_fonts_without_outline "${font}")
  endif()
endforeach()
list(REMOVE_DUPLICATES zor_font_files_used)
set(zor_font_map_file "${CMAKE_BINARY_DIR}/support-tree/pdftex.map")
file(CONFIGURE OUTPUT "${zor_font_map_file}" CONTENT "${zor_font_map_text}" @ONLY)
zor_add_to_part(fonts . "${zor_font_map_file}")
foreach(file IN LISTS zor_font_files_used)
  if(file MATCHES "\\.enc$")
    zor_add_to_part(fonts enc "${zor_font_file_${file}}")
  else()
    zor_add_to_part(fonts type1 "${zor_font_file_${file}}")
  endif()
endforeach()

# The virtual fonts among the tree's metrics, found in one kpsewhich run.
set(zor_vf_names)
foreach(font IN LISTS zor_tree_font_names)
  list(APPEND zor_vf_names "${font}.vf")
endforeach()
execute_process(COMMAND "${ZOR_KPSEWHICH}" -engine=pdftex ${zor_vf_names}
  WORKING_DIRECTORY "${zor_lookup_dir}"
  OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REPLACE "\n" ";" found "${found}")
set(zor_virtual_fonts)
foreach(path IN LISTS found)
  get_filename_component(name "${path}" NAME)
  if(EXISTS "${path}" AND NOT DEFINED zor_vf_${name})
    set(zor_vf_${name} TRUE)
    list(APPEND zor_virtual_fonts "${path}")
  endif()
endforeach()
zor_add_to_part(fonts vf ${zor_virtual_fonts})
set(zor_real_fonts_without_outline)
foreach(font IN LISTS zor_fonts_without_outline)
  if(NOT DEFINED zor_vf_${font}.vf)
    list(APPEND zor_real_fonts_without_outline "${font}")
  endif()
endforeach()
list(LENGTH zor_real_fonts_without_outline zor_count)
message(STATUS "Support tree: ${zor_count} fonts have no outline (hosts are told so): "
  "${zor_real_fonts_without_outline}")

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
