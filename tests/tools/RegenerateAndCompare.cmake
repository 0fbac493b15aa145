# Runs the coefficient designer into a temporary file and compares the result
# with the committed table byte for byte. Inputs: DESIGNER, EXPECTED, WORK_DIR.
foreach(required DESIGNER EXPECTED WORK_DIR)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "${required} is not set")
    endif()
endforeach()

string(RANDOM LENGTH 12 suffix)
set(generated "${WORK_DIR}/OversamplerCoefficients-${suffix}.cpp")
file(REMOVE "${generated}")

# The designer's experiment overrides must not leak in from the caller's environment.
foreach(stage 1 2 3)
    foreach(field W D L)
        unset(ENV{HB_${field}${stage}})
    endforeach()
endforeach()

execute_process(COMMAND "${DESIGNER}" "${generated}" RESULT_VARIABLE designed OUTPUT_QUIET)
if(NOT designed EQUAL 0)
    file(REMOVE "${generated}")
    message(FATAL_ERROR "the designer failed (${designed})")
endif()
if(NOT EXISTS "${generated}")
    message(FATAL_ERROR "the designer wrote no table")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${generated}" "${EXPECTED}" RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
    message(FATAL_ERROR "the regenerated table differs from ${EXPECTED}; kept for inspection: ${generated}")
endif()
file(REMOVE "${generated}")
