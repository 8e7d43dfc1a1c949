# Installs `input` into `destination` as `name`.gz, compressed at build time the way Debian
# wants manual pages and changelogs: gzip -9, and -n so that no name or time stamp inside
# makes two builds of the same source differ.
function(whois_install_gzipped input destination name)
    find_program(WHOIS_GZIP gzip REQUIRED)
    set(copy ${CMAKE_CURRENT_BINARY_DIR}/${name})
    add_custom_command(
        OUTPUT ${copy}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${input} ${copy}
        COMMAND ${WHOIS_GZIP} -9nf ${copy}
        DEPENDS ${input}
        VERBATIM)
    add_custom_target(whois_gzip_${name} ALL DEPENDS ${copy}.gz)
    install(FILES ${copy}.gz DESTINATION ${destination})
endfunction()
