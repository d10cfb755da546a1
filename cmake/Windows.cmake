# The Windows x64 build (mingw-w64, see cmake/toolchains/): dependencies from
# the prefix tools/windows/build-deps.sh fills, fully static C and C++ runtimes
# so that every executable imports only system DLLs, and the system headers
# set up the same way in every translation unit.
if(NOT TARNWICK_WINDOWS_DEPS OR NOT EXISTS "${TARNWICK_WINDOWS_DEPS}/include")
  message(FATAL_ERROR "The Windows build needs -DTARNWICK_WINDOWS_DEPS=<prefix> "
                      "(bash tools/windows/build-deps.sh prints it)")
endif()

# The executables carry resources (manifest, icon, version) compiled by windres.
enable_language(RC)

add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE _WIN32_WINNT=0x0A00 WINVER=0x0A00)
add_link_options(-static -static-libgcc -static-libstdc++)

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(Boost REQUIRED)
find_package(CURL REQUIRED)
# The layout builder reads XML with pugixml (a static library of the prefix).
find_package(pugixml REQUIRED CONFIG)
find_program(MSGFMT msgfmt REQUIRED)
find_program(OSSLSIGNCODE osslsigncode REQUIRED)

# libcurl is a DLL shipped beside the executables and loaded on first use by
# its full path; the build copies it next to every program that needs it.
file(STRINGS "${TARNWICK_WINDOWS_DEPS}/curl-dll-name.txt" TARNWICK_CURL_LIBRARY LIMIT_COUNT 1)
find_file(TARNWICK_CURL_DLL "${TARNWICK_CURL_LIBRARY}" PATHS "${TARNWICK_WINDOWS_DEPS}/bin" NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH)
if(NOT TARNWICK_CURL_DLL)
  message(FATAL_ERROR "${TARNWICK_CURL_LIBRARY} not found in ${TARNWICK_WINDOWS_DEPS}/bin")
endif()
function(tarnwick_ship_curl target)
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND ${CMAKE_COMMAND} -E copy_if_different "${TARNWICK_CURL_DLL}"
                             "$<TARGET_FILE_DIR:${target}>/${TARNWICK_CURL_LIBRARY}")
endfunction()
set(TARNWICK_CRYPTO_LIBRARY "")

# Packages are Authenticode-signed; the setting names the signer's certificate.
if(TARNWICK_SIGNING_KEY STREQUAL "${CMAKE_SOURCE_DIR}/tools/keys/demo-signing-public.pem")
  set(TARNWICK_SIGNING_KEY "${CMAKE_SOURCE_DIR}/tools/keys/demo-authenticode-cert.pem" CACHE STRING
      "PEM file of the certificate packages must be signed with" FORCE)
endif()

# Signs a Windows program with the demo certificate: <out> from <target>.
function(tarnwick_authenticode_sign out target)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${OSSLSIGNCODE} sign -certs ${CMAKE_SOURCE_DIR}/tools/keys/demo-authenticode-cert.pem
            -key ${CMAKE_SOURCE_DIR}/tools/keys/demo-authenticode-private.pem -h sha256
            -in $<TARGET_FILE:${target}> -out ${out}.tmp
    COMMAND ${CMAKE_COMMAND} -E rename ${out}.tmp ${out}
    DEPENDS ${target} ${CMAKE_SOURCE_DIR}/tools/keys/demo-authenticode-cert.pem
    COMMENT "Signing ${out} with the demo certificate")
endfunction()
