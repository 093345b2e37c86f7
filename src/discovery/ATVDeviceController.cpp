#include "discovery/ATVDeviceController.h"

// Placeholder bodies until discovery lands.
ATVDeviceController::ATVDeviceController(QObject *parent) : QObject(parent) {}
ATVDeviceController::~ATVDeviceController() = default;
bool ATVDeviceController::searching() const { return false; }
