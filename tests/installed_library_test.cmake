# Installs the build into a scratch prefix, builds examples/api against it
# with find_package, runs it on the bundled example and checks that its
# eight intervals are those of the example's result.txt.
# -D: BUILD_DIR, SOURCE_DIR, SCRATCH, CXX, LINK_FLAGS (for sanitizer builds).
file(REMOVE_RECURSE ${SCRATCH})
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${out}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${SCRATCH}/prefix)
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/api -B ${SCRATCH}/build
    -DCMAKE_PREFIX_PATH=${SCRATCH}/prefix -DCMAKE_CXX_COMPILER=${CXX}
    "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}")
run(${CMAKE_COMMAND} --build ${SCRATCH}/build)
execute_process(COMMAND ${SCRATCH}/build/intervals
                        ${SOURCE_DIR}/examples/breast-cosmesis/data1.txt
                RESULT_VARIABLE status OUTPUT_VARIABLE printed
                ERROR_VARIABLE printed)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "intervals failed:\n${printed}")
endif()

# " Normal regular C.I. for LR is (  0.09600000,  0.41800000) with ..."
# becomes "LR normal regular: (0.09600000, 0.41800000)".
file(STRINGS ${SOURCE_DIR}/examples/breast-cosmesis/result.txt lines
     REGEX "C\\.I\\. for")
set(expected "")
foreach(line IN LISTS lines)
  string(REGEX MATCH
    "(Normal|Saddle) (conservative|regular) C\\.I\\. for (LR|GW) is \\( *([-0-9.]+), *([-0-9.]+)\\)"
    found "${line}")
  if(NOT found)
    message(FATAL_ERROR "unexpected interval line: ${line}")
  endif()
  set(approximation normal)
  if(CMAKE_MATCH_1 STREQUAL "Saddle")
    set(approximation saddlepoint)
  endif()
  string(APPEND expected
    "${CMAKE_MATCH_3} ${approximation} ${CMAKE_MATCH_2}: (${CMAKE_MATCH_4}, ${CMAKE_MATCH_5})\n")
endforeach()
if(NOT printed STREQUAL expected)
  message(FATAL_ERROR "intervals printed\n${printed}\nresult.txt has\n${expected}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
