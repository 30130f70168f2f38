(names "plain" "tab\there" "line\nfeed" "quote \" and backslash \\"
  "decimal \065\066" "hex \x41\x6a" "not an escape \q"
  "continued \
     line" "")
("multi
line atom")
