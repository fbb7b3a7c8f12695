# Libraries that the POSIX layers link with.
set(VELQO_PLATFORM_LIBS "")
# libsodium protects the stored dial-up password.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
target_link_libraries(velqo_platform PUBLIC PkgConfig::SODIUM)
list(APPEND VELQO_PLATFORM_LIBS PkgConfig::SODIUM)
# libcurl carries the pages of the internet route over HTTPS; libxml2 reads
# the carriers' answers. Both are loaded when that route first needs them
# (src/platform/posix/library_on_demand.h), so only their headers are used
# here, and the package names them among its dependencies by hand.
# OpenSSL carries the mail of the e-mail route over TLS (STARTTLS, or TLS
# from the first byte); it too is loaded when the first session starts.
pkg_check_modules(CURL REQUIRED libcurl)
pkg_check_modules(LIBXML2 REQUIRED libxml-2.0)
pkg_check_modules(OPENSSL REQUIRED libssl libcrypto)
add_library(velqo_route_headers INTERFACE)
target_include_directories(velqo_route_headers INTERFACE ${CURL_INCLUDE_DIRS} ${LIBXML2_INCLUDE_DIRS}
  ${OPENSSL_INCLUDE_DIRS})
target_link_libraries(velqo_platform PUBLIC velqo_route_headers ${CMAKE_DL_LIBS})
list(APPEND VELQO_PLATFORM_LIBS velqo_route_headers ${CMAKE_DL_LIBS})
