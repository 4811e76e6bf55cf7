# One libFuzzer program per entry point. Kept out of tests/CMakeLists.txt's area scan (which
# only picks up CMakeLists.txt files), since these need clang and are built only on request.
set(ZOR_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})

function(zor_add_fuzzer name)
  add_executable(${name} ${ZOR_FUZZ_DIR}/${name}.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/include
    ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARGN})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzzers ${name})
endfunction()

add_custom_target(fuzzers)
zor_add_fuzzer(markup_narrow_fuzzer zor_tex zor_platform)
zor_add_fuzzer(markup_wide_fuzzer zor_tex zor_platform)
zor_add_fuzzer(dvi_parser_fuzzer zor_dvi)
zor_add_fuzzer(glyph_walk_fuzzer zor_dvi)
# The LaTeX side's objects reach the engine, so these take the whole library.
zor_add_fuzzer(dvi_extents_fuzzer zorgraphics_util_internal)
zor_add_fuzzer(latex_document_fuzzer zorgraphics_util_internal)
