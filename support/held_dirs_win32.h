// Windows changes made through handles: a name is opened itself (a junction
// or link at it is never gone through), checked to be a plain file or folder
// that lies where its path says below the held directory, and then removed or
// renamed through that handle, so a swap after the look reaches nothing else.
#pragma once

#include <string>

// What an opened name must be.
enum class EntryWanted { kFile, kDirectory, kEither, kLink };

// `path` opened itself with `access` (plus reading its attributes), shared
// for reading and writing but not for deletion: while the handle is open no
// one can rename or remove it. Refused (nullptr) when it is a reparse point
// (kLink: when it is not one), not of the kind wanted, or, below a held directory, not where its
// path says (a folder on the way was swapped for a junction, or for a link the system resolves
// itself). The caller closes it.
void* open_entry(const std::string& path, unsigned long access, EntryWanted wanted);
// Whether the open `handle` lies where `path` says below the held directory
// that holds it; true for a path below no held directory.
bool lies_where_named(void* handle, const std::string& path);
// Deletes what `handle` (opened with DELETE) stands for: a file at once, a
// folder when the handle closes. A read-only one loses the attribute first.
bool delete_by_handle(void* handle);
// Renames what `handle` (opened with DELETE) stands for to `to`, through the
// folder that is to hold it, itself opened and checked as above.
bool rename_by_handle(void* handle, const std::string& to, bool replace);

// Makes `path` (a folder when `directory`), failing when anything has the
// name, and opens it with `access` (plus DELETE) and `share`; below a held
// directory it is made relative to that directory's handle and checked to lie
// where its path says, else removed again. nullptr on failure.
void* make_entry(const std::string& path, unsigned long access, unsigned long share,
                 bool directory);

// Test hook: called with the path between the opening of a name and its
// change, where a test plays the other program that swaps it.
void set_between_open_and_change(void (*hook)(const std::string& path));
void between_open_and_change(const std::string& path);
