#include "app/archive_commands.h"
