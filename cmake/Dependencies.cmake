# Packages from Debian (scripts/install-deps brings them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)  # its version; the archive is linked below
find_package(fmt REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
if(NOT AYLLU_FUZZ)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  find_package(benchmark REQUIRED)
endif()

# The libraries that only this system uses are linked in from their archives (fmt through
# its headers): every shared library a program starts with costs the dynamic loader time at
# each start, and each symbol of a library loaded later (the GPU driver) is looked up
# through all of them first. Each archive is named by the exact path its Debian package
# installs. `ayllu_archivo(<target> <package> <path> <libraries it needs>)`
function(ayllu_archivo target package path)
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "${path} is missing: install Debian's ${package} (scripts/install-deps)")
  endif()
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION "${path}"
                                             INTERFACE_LINK_LIBRARIES "${ARGN}")
endfunction()

# Signature checks: libsodium's verification first, oneTBB to spread checks across cores.
pkg_check_modules(SODIUM REQUIRED libsodium>=1.0.18)  # its version; the archive is linked
ayllu_archivo(ayllu::sodium libsodium-dev /usr/lib/x86_64-linux-gnu/libsodium.a Threads::Threads)
ayllu_archivo(ayllu::libcrypto libssl-dev /usr/lib/x86_64-linux-gnu/libcrypto.a
              Threads::Threads ${CMAKE_DL_LIBS})
find_package(TBB 2021 CONFIG COMPONENTS tbb)
if(NOT TBB_FOUND)
  message(FATAL_ERROR "oneTBB not found: install Debian's libtbb-dev (scripts/install-deps)")
endif()

# Content hashes of layouts, scenes and tiles.
ayllu_archivo(ayllu::xxhash libxxhash-dev /usr/lib/x86_64-linux-gnu/libxxhash.a)

# ICU's character properties, UTF-8 and break iterators, as shared libraries: its code
# refers to its 30 MB of data, which a program linking the archives would carry whole.
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET GLOBAL icu-uc icu-i18n)
