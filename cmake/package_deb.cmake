# The Debian package that scripts/package-deb makes with CPack: what the
# install rules put under /usr, with the dependencies that dpkg-shlibdeps reads
# from the binaries, and the copyright and changelog that Debian asks for.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velqo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The module loads these when the WCTP route, or the mail route's TLS, first
# needs them, so no binary names them for dpkg-shlibdeps (CURLOPT_PROTOCOLS_STR
# came in libcurl 7.85; SSL_get1_peer_certificate in OpenSSL 3.0).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.85.0), libxml2 (>= 2.9.0), libssl3 (>= 3.0.0)")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Velqo developers <velqo@example.org>")
# Dial-up before a send runs pppd.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS ppp)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "send text messages to pagers by SNPP, e-mail, DTMF, TAP or WCTP")
set(CPACK_PACKAGE_DESCRIPTION
"Velqo pages people: it sends short text messages to pagers by five routes:
straight to a paging server over SNPP (RFC 1861); through a mail server to
an e-mail-to-pager gateway (SMTP); as DTMF tones that a modem on a serial
port keys into a paging service; as TAP text pages that a modem hands to a
paging terminal; and over HTTPS to a paging carrier (WCTP).

Messages are typed into forms in the terminal, taken from a file, or sent
in one line from a script, cron or monitoring. It can bring up a dial-up
link and ping the server first, converts Cyrillic text to CP1251, KOI8-R or
ISO 8859-5, cuts long messages into numbered parts, logs every step of every
send, and keeps what did not go through in an outbox that a timer sends
again.

The package holds the terminal program velqo and the plugin module it loads.")

# The staged tree gets Debian's finishing touches before it is packed
# (packaging/debian/finish_staging.cmake).
set(CPACK_VELQO_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/debian/finish_staging.cmake)

include(CPack)
