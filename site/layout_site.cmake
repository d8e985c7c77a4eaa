# Lays out the site that the web server serves, run by the build as
#   cmake -DSITE_SOURCE=... -DSAMPLE_IMAGES=... -DSAMPLE_DATABASE=...
#         -DTEST_DATABASE=... -DSITE_OUTPUT=... -P layout_site.cmake
#
# SITE_OUTPUT/docroot   the document folder: the shell page, the runtime, the
#                       static method page and the pictures of the model
# SITE_OUTPUT/drive-c   what the programs see as drive C: the site
#                       configuration and the two databases
foreach(var SITE_SOURCE SAMPLE_IMAGES SAMPLE_DATABASE TEST_DATABASE SITE_OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "layout_site.cmake: ${var} is not set")
  endif()
endforeach()

set(docroot ${SITE_OUTPUT}/docroot)
set(drive_c ${SITE_OUTPUT}/drive-c)
file(REMOVE_RECURSE ${docroot} ${drive_c})

file(COPY ${SITE_SOURCE}/docroot/ DESTINATION ${docroot})
foreach(folder SitImage CxtImage ExeImage)
  file(COPY ${SAMPLE_IMAGES}/${folder} DESTINATION ${docroot}/images)
endforeach()
# The older examples program addresses the example pictures here.
file(COPY ${SAMPLE_IMAGES}/ExeImage DESTINATION ${docroot}/VoraProjWeb/images/MyImage)

# One line, three quoted fields: database path, picture address, program
# address; ended by CR LF as the configuration file of a Windows site is.
file(MAKE_DIRECTORY ${drive_c}/configWeb)
file(WRITE ${drive_c}/configWeb/siteLedger.dat
     "\"C:\\VoraProj\\AccessBase\\contextes.mdb\",\"/images\",\"/cgi-win\"\r\n")

file(MAKE_DIRECTORY ${drive_c}/VoraProj/AccessBase)
file(COPY_FILE ${SAMPLE_DATABASE} ${drive_c}/VoraProj/AccessBase/contextes.mdb)
file(COPY_FILE ${TEST_DATABASE} ${drive_c}/VoraProj/AccessBase/essai.mdb)
