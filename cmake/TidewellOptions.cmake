# Warnings apply to our own sources only; JUCE's modules compile inside the same targets.
set(TIDEWELL_WARNING_FLAGS -Wall -Wextra -Wshadow -Woverloaded-virtual -Wno-dangling-pointer)
function(tidewell_warnings_for_sources)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${TIDEWELL_WARNING_FLAGS}")
endfunction()

# The DSP relies on IEEE non-finite checks: never let fast-math in.
foreach(flags_var CMAKE_CXX_FLAGS CMAKE_CXX_FLAGS_RELEASE CMAKE_CXX_FLAGS_RELWITHDEBINFO)
    if("${${flags_var}}" MATCHES "fast-math|-Ofast")
        message(FATAL_ERROR "${flags_var} enables fast-math, which the DSP must not be built with.")
    endif()
endforeach()
add_compile_options(-fno-fast-math)

# Sanitizers apply to everything compiled, JUCE's modules included.
if(TIDEWELL_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(TIDEWELL_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT TIDEWELL_SANITIZE STREQUAL "")
    message(FATAL_ERROR "TIDEWELL_SANITIZE must be empty, address or thread")
endif()
