#include "update/versioncheck.h"
