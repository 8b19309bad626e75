// The library's English texts by id.
#pragma once

// The text of an id, or null for an id the library does not know.
const char* FindText(unsigned int id);
