# Read by cpack before it builds the package.
if(NOT CPACK_WHOIS_DEBIAN_PACKAGE OR CPACK_WHOIS_STATIC_CLI)
    message(FATAL_ERROR "a Debian package needs -DWHOIS_DEBIAN_PACKAGE=ON -DWHOIS_STATIC_CLI=OFF; "
                        "scripts/package.sh builds it so")
endif()
# The changelog's latest entry and the AppStream metadata speak of the version packaged.
if(NOT CPACK_WHOIS_CHANGELOG_VERSION STREQUAL CPACK_PACKAGE_VERSION)
    message(FATAL_ERROR "packaging/debian/changelog: the latest entry is for "
                        "${CPACK_WHOIS_CHANGELOG_VERSION}; add one for ${CPACK_PACKAGE_VERSION}")
endif()
file(READ ${CPACK_WHOIS_METAINFO} metainfo)
if(NOT metainfo MATCHES "<release version=\"${CPACK_PACKAGE_VERSION}\"")
    message(FATAL_ERROR "${CPACK_WHOIS_METAINFO}: add a <release> for ${CPACK_PACKAGE_VERSION}")
endif()
