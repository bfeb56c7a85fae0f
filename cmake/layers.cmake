# Which source folders each folder may include: the folder itself and everything below it.
# The build gives each folder's library an include tree holding only these, so an include
# that reaches up a layer does not compile; tests/layers_test.cmake checks every header too.
set(RESVIEW_LAYERS base platform model files geometry ui render edit shell)
set(RESVIEW_SEES_base     base)
set(RESVIEW_SEES_platform base platform)
set(RESVIEW_SEES_model    base model)
set(RESVIEW_SEES_files    base model files)
set(RESVIEW_SEES_geometry base model geometry)
set(RESVIEW_SEES_ui       base platform ui)
set(RESVIEW_SEES_render   base platform ui model geometry render)
set(RESVIEW_SEES_edit     base platform ui model files geometry render edit)
set(RESVIEW_SEES_shell    base platform ui model files geometry render edit shell)
