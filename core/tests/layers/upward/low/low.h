// A lower folder, used by the higher one.
