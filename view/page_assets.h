// The page's sources, embedded at build time (embed.cmake writes their definitions).
#pragma once

extern const char mbview_page_html[];
extern const char mbview_page_css[];
extern const char mbview_page_js[];
