<?php
// A SOAP server that is not ours, run by `php -S 127.0.0.1:PORT php_peer.php`:
//   /greeting.wsdl  its description, with this server's own address
//   /greeting       the SoapServer of that description (Greet and Add)
//   /bom            a response envelope behind a UTF-8 byte-order mark
//   /html           an HTML error page
//   /action         a response whose return value is the SOAPAction header received
//   /fault          a fault
$path = parse_url($_SERVER['REQUEST_URI'], PHP_URL_PATH);
$base = 'http://127.0.0.1:' . $_SERVER['SERVER_PORT'];

function description(string $base): string {
  return str_replace('{LOCATION}', $base . '/greeting', file_get_contents(__DIR__ . '/greeting.wsdl'));
}

function envelope(string $value): string {
  return '<?xml version="1.0" encoding="UTF-8"?>' .
    '<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" ' .
    'xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">' .
    '<SOAP-ENV:Body><ns1:Response xmlns:ns1="urn:peer"><return xsi:type="xsd:string">' .
    htmlspecialchars($value, ENT_XML1) . '</return></ns1:Response></SOAP-ENV:Body></SOAP-ENV:Envelope>';
}

switch ($path) {
  case '/greeting.wsdl':
    header('Content-Type: text/xml');
    echo description($base);
    break;
  case '/greeting':
    ini_set('soap.wsdl_cache_enabled', '0');
    $file = tempnam(sys_get_temp_dir(), 'greeting');
    file_put_contents($file, description($base));
    $server = new SoapServer($file, ['cache_wsdl' => WSDL_CACHE_NONE]);
    $server->addFunction(['Greet', 'Add']);
    $server->handle();
    unlink($file);
    break;
  case '/bom':
    header('Content-Type: text/xml');
    echo "\xEF\xBB\xBF" . envelope('after the mark');
    break;
  case '/html':
    http_response_code(500);
    header('Content-Type: text/html');
    echo '<html><body>Internal Server Error</body></html>';
    break;
  case '/action':
    header('Content-Type: text/xml');
    echo envelope(($_SERVER['HTTP_SOAPACTION'] ?? '(none)') . ' ' . ($_SERVER['CONTENT_TYPE'] ?? ''));
    break;
  case '/fault':
    http_response_code(500);
    header('Content-Type: text/xml');
    (new SoapServer(null, ['uri' => 'urn:peer']))->fault('Server', 'The peer refused.');
    break;
  default:
    http_response_code(404);
}

function Greet($name) { return "Hello, $name!"; }
function Add($a, $b) { return $a + $b; }
