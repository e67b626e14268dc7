# The rooms of src/, bottom up, in the one place that both the build and tools/check-layering.py
# read. Each line: the room's level, its folder, WIDGETS when it may use Qt Widgets, then what it
# links (rooms by folder name, libraries by target name). A file includes only headers of its own
# room and of rooms on a lower level; rooms on one level know nothing of each other. Only the
# screens and the entry use Qt Widgets. PROGRAM marks the launcher, built as an executable.
tarno_room(0 base Qt6::Core)
tarno_room(1 db base Qt6::Sql PkgConfig::SQLITE3 PkgConfig::LIBPQ)
tarno_room(2 context db)
tarno_room(2 schema db)
tarno_room(1 xlsx base PkgConfig::LIBZIP ZLIB::ZLIB pugixml::pugixml)
tarno_room(2 workbook xlsx)
tarno_room(3 extraction context schema)
tarno_room(4 outputs context extraction workbook)
tarno_room(4 costing context xlsx Qt6::Gui)
tarno_room(5 run extraction outputs costing)
tarno_room(3 demo context schema)
tarno_room(6 progress WIDGETS context)
tarno_room(6 preview WIDGETS costing Qt6::PrintSupport)
tarno_room(6 mapping WIDGETS context)
tarno_room(7 dialog WIDGETS run preview mapping)
tarno_room(8 entry WIDGETS dialog progress demo)
tarno_room(9 host PROGRAM)
