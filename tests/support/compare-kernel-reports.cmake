# Runs tromvale-kernel-report of this build and of the release build and compares what they print:
# the kernel chosen on this CPU and the hash of each kernel's samples.
#   cmake -DTHIS=PROGRAM -DRELEASE=PROGRAM [-DEMULATOR=PROGRAM] -P compare-kernel-reports.cmake
# EMULATOR runs this build's program (Wine's wine-run.sh, for a Windows build).
# Ends with "no release build to compare with" (the test's skip) where RELEASE is missing.
cmake_minimum_required(VERSION 3.22)

if(NOT EXISTS "${RELEASE}")
    message("no release build to compare with: ${RELEASE} is missing (build the release preset first)")
    return()
endif()

set(runner_THIS ${EMULATOR})
set(runner_RELEASE "")
foreach(build THIS RELEASE)
    execute_process(COMMAND ${runner_${build}} "${${build}}" OUTPUT_VARIABLE report_${build} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${${build}} failed (${status}):\n${report_${build}}")
    endif()
endforeach()

message("this build:\n${report_THIS}release build:\n${report_RELEASE}")
if(NOT report_THIS STREQUAL report_RELEASE)
    message(FATAL_ERROR "this build and the release build differ in the kernel chosen or in the samples rendered")
endif()
