/*
 * Declares the UI model's classes, and the graphics classes they use, by name only, so headers can
 * hold pointers and references to them without including each other.
 */
#pragma once

// Forward declarations of the UI model's classes.

namespace platform {

class GraphicsContext;
class Image;

class ActionSheet;
class ActivityIndicator;
class AdBanner;
class AlertView;
class Application;
class BarButtonItem;
class Button;
class Control;
class Event;
class GestureRecognizer;
class ImageView;
class Label;
class Layer;
class MenuController;
class ProgressView;
class Responder;
class ScrollView;
class SearchBar;
class SegmentedControl;
class Switch;
class TapGestureRecognizer;
class TextField;
class TextView;
class Toolbar;
class Touch;
class UndoManager;
class View;
class ViewController;
class Window;

}
