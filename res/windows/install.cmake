# What the Windows installer and the zip carry. The program and its resource file sit side by
# side at the top of the installation folder, where the program looks for "main.uir". The
# virtual board's stand-in for FTDI's driver goes into the zip only, in a folder of its own:
# put beside veld5170.exe it replaces the real driver, which an installed program must never
# pick up by accident.
if(TARGET veld5170)
    install(TARGETS veld5170 RUNTIME DESTINATION . COMPONENT program)
    install(FILES ${PROJECT_SOURCE_DIR}/ui/resource/main.uir DESTINATION . COMPONENT program)
    install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/windows/README.txt DESTINATION . COMPONENT program)
endif()
if(TARGET veld_ftd2xx_dll)
    install(TARGETS veld_ftd2xx_dll RUNTIME DESTINATION virtual-board COMPONENT virtual)
    install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/windows/virtual-board/README.txt
            DESTINATION virtual-board COMPONENT virtual)
endif()
