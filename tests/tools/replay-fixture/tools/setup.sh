#!/bin/sh
# Nothing to install for this project.
exit 0
